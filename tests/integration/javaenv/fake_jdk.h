#pragma once

#include <string>

namespace quillet::testing {

// A JDK folder with a javac and a java that behave like the real ones as far
// as a learner sees: "-version" answers, javac turns Hello.java into
// Hello.class, java runs a class it finds on the CLASSPATH ("." when unset)
// and greets like the doctor's program. Version "99.0.1-quillet".
void MakeFakeJdk(const std::string& folder);

}  // namespace quillet::testing
