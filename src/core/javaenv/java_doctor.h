#pragma once

// The Java doctor: what a fresh login of the user would find of Java, put
// in words a learner can act on, with a verdict. The command line and the
// environment page show the same report.

#include <vector>

#include "core/javaenv/java_facts.h"
#include "core/text/text.h"

namespace quillet {

enum class Severity { kNote, kWarning, kProblem };

struct Finding {
  Severity severity;
  Text text;
};

// The login shell the facts came from.
struct DoctorShell {
  Text userShell;  // the user's login shell
  Text used;       // the one that ran; another when the user's cannot
};

// What is wrong or worth knowing, problems first. A problem means the next
// login cannot compile and run Java with a JDK: javac or java missing, a
// JAVA_HOME that is no JDK, a failed compile or run, a check that did not
// finish. Shadowing, mixed JDKs and an unset JAVA_HOME are warnings or notes.
std::vector<Finding> JudgeJavaFacts(const JavaFacts& facts, const DoctorShell& shell);

bool Healthy(const std::vector<Finding>& findings);

// The whole report: the facts in aligned lines, the program's output, the
// findings and the verdict.
Text JavaDoctorReport(const JavaFacts& facts, const DoctorShell& shell);

// The main version number of a -version answer ("javac 17.0.2" -> 17,
// "java version \"1.8.0_392\"" -> 8); 0 when there is none.
int JavaFeatureVersion(const Text& versionOutput);

}  // namespace quillet
