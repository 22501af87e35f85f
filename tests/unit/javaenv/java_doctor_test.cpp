/*
 * Tests the Java environment checker in three stages. ParseJavaFacts turns the "@key value" lines
 * a probe prints into JavaFacts, and JudgeJavaFacts turns those facts and the shells into findings
 * with a severity. JavaDoctorReport lays facts and findings out as text. Most cases start from
 * HealthyFacts and change one or two fields, so each expected finding traces to that change alone.
 * Finding texts are code page 936, so expected phrases go through Gbk before matching.
 */
#include "core/javaenv/java_doctor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet {
namespace {

// The facts of a machine where everything works: the distribution's JDK on
// PATH, JAVA_HOME naming it, the program compiled and run.
JavaFacts HealthyFacts() {
  // The javac and java on PATH resolve into the JAVA_HOME folder, both report version 17, compile
  // and run succeed, and the run prints the greeting; the "@end" line marks the output complete.
  return ParseJavaFacts(
      "@path /usr/local/bin:/usr/bin:/bin\n"
      "@java_home_set 1\n@java_home /usr/lib/jvm/jdk-17\n"
      "@java_home_jdk 1\n@java_home_javac /usr/lib/jvm/jdk-17/bin/javac\n"
      "@javac /usr/bin/javac\n@javac_real /usr/lib/jvm/jdk-17/bin/javac\n"
      "@java /usr/bin/java\n@java_real /usr/lib/jvm/jdk-17/bin/java\n"
      "@javac_all /usr/bin/javac\n"
      "@javac_version javac 17.0.9\n"
      "@java_version openjdk version \"17.0.9\" 2023-10-17\n"
      "@java_version OpenJDK Runtime Environment (build 17.0.9+9)\n"
      "@compile_status 0\n@compile_output \n"
      "@run_status 0\n@run_output Hello, Java 17.0.9\n"
      "@end 1\n");
}

// The healthy-machine test expects no finding at all with this pair, so it stands for a shell that
// raises no shell warning.
const DoctorShell kBash{"/bin/bash", "/bin/bash"};

// Matches a substring of the finding text after converting the phrase to code page 936, and also
// requires the severity, so the right text at the wrong weight fails.
bool Has(const std::vector<Finding>& findings, Severity severity, const char* part) {
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
    return f.severity == severity && f.text.find(Gbk(part)) != Text::npos;
  });
}

TEST(ParseJavaFacts, ReadsTheScriptsLinesAndIgnoresOthers) {
  // The line without "@" is ignored, "\r\n" loses its "\r", repeated @javac_all lines accumulate,
  // repeated @run_output lines are joined with "\n", and unknown keys are dropped.
  const JavaFacts f = ParseJavaFacts(
      "welcome from a noisy profile\n@path /a:/b\r\n@javac_all /a/javac\n@javac_all /b/javac\n"
      "@run_output line one\n@run_output line two\n@compile_status x\n@unknown 1\n@end 1\n");
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.path, "/a:/b");
  EXPECT_EQ(f.javacOnPath, (std::vector<Text>{"/a/javac", "/b/javac"}));
  EXPECT_EQ(f.runOutput, "line one\nline two");
  EXPECT_EQ(f.compileStatus, -1);  // not a number: not run
  // Without an "@end" line, and for empty input, the facts are incomplete.
  EXPECT_FALSE(ParseJavaFacts("@path /a\n").complete);
  EXPECT_FALSE(ParseJavaFacts("").complete);
}

TEST(JavaFeatureVersion, TakesTheMainNumberOfEachNaming) {
  const struct {
    const char* output;
    int version;
  } cases[] = {
      {"javac 17.0.9", 17},
      {"openjdk version \"21\" 2023-09-19", 21},
      {"java version \"1.8.0_392\"\nJava(TM) SE Runtime", 8},
      {"javac 1.8.0_392", 8},
      {"openjdk version \"25-ea\"", 25},
      {"bash: javac: command not found", 0},
      {"", 0},
      {"99999999999999999999", 99999},  // bounded, never overflows
  };
  // "1.8.0_392" gives 8 because the old 1.x naming uses its second number, "25-ea" stops at the
  // dash, text without a version gives 0, and a run of twenty nines is capped at 99999.
  for (const auto& c : cases) EXPECT_EQ(JavaFeatureVersion(c.output), c.version) << c.output;
}

TEST(JudgeJavaFacts, AHealthyMachineHasNoProblem) {
  const std::vector<Finding> findings = JudgeJavaFacts(HealthyFacts(), kBash);
  EXPECT_TRUE(Healthy(findings));
  EXPECT_TRUE(findings.empty());
}

TEST(JudgeJavaFacts, EachFaultIsNamedWithItsWeight) {
  const struct {
    const char* name;
    void (*spoil)(JavaFacts&);
    Severity severity;
    const char* said;
  } cases[] = {
      {"no javac", [](JavaFacts& f) { f.javac.clear(), f.javacReal.clear(); }, Severity::kProblem,
       "找不到 javac"},
      {"no java", [](JavaFacts& f) { f.java.clear(), f.javaReal.clear(); }, Severity::kProblem,
       "找不到 java"},
      {"JAVA_HOME no JDK", [](JavaFacts& f) { f.javaHomeIsJdk = false; }, Severity::kProblem,
       "不是 JDK 文件夹"},
      {"JAVA_HOME names the bin folder",
       [](JavaFacts& f) { f.javaHome = "/usr/lib/jvm/jdk-17/bin/", f.javaHomeIsJdk = false; },
       Severity::kProblem, "而不是其中的 bin"},
      {"PATH replaced", [](JavaFacts& f) { f.path = "/usr/lib/jvm/jdk-17/bin"; },
       Severity::kWarning, "PATH 中没有 /usr/bin"},
      {"compile fails", [](JavaFacts& f) { f.compileStatus = 1, f.runStatus = -1; },
       Severity::kProblem, "编译 Hello.java 失败"},
      {"run fails without . on CLASSPATH",
       [](JavaFacts& f) { f.classPathSet = true, f.classPath = "/opt/lib.jar", f.runStatus = 1; },
       Severity::kProblem, "CLASSPATH 中没有当前文件夹"},
      {"run prints something else", [](JavaFacts& f) { f.runOutput = "Picked up options"; },
       Severity::kProblem, "没有打印出预期的问候"},
      {"check cut short", [](JavaFacts& f) { f.complete = false; }, Severity::kProblem,
       "没有把检查做完"},
      {"no temp folder", [](JavaFacts& f) { f.compileStatus = -1, f.runStatus = -1; },
       Severity::kProblem, "没能试编译"},
      {"javac shadows JAVA_HOME's",
       [](JavaFacts& f) { f.javaHomeJavacReal = "/opt/jdk-21/bin/javac"; }, Severity::kWarning,
       "命令行用的是前者"},
      {"java and javac of two JDKs",
       [](JavaFacts& f) { f.javaReal = "/usr/lib/jvm/jdk-11/bin/java"; }, Severity::kWarning,
       "来自不同的文件夹"},
      {"versions differ", [](JavaFacts& f) { f.javaVersion = "openjdk version \"11.0.2\""; },
       Severity::kWarning, "javac 是 17 版，java 是 11 版"},
      {"JAVA_HOME unset", [](JavaFacts& f) { f.javaHomeSet = false, f.javaHomeIsJdk = false; },
       Severity::kNote, "JAVA_HOME 没有设置"},
  };
  // Each case spoils a fresh healthy copy, so one case's change never reaches the next.
  for (const auto& c : cases) {
    JavaFacts facts = HealthyFacts();
    c.spoil(facts);
    const std::vector<Finding> findings = JudgeJavaFacts(facts, kBash);
    EXPECT_TRUE(Has(findings, c.severity, c.said)) << c.name;
    // Healthy must be false for a problem and true for a warning or note, so a change that also
    // raised some other problem would fail here.
    EXPECT_EQ(Healthy(findings), c.severity != Severity::kProblem) << c.name;
  }
}

TEST(JudgeJavaFacts, ALoginShellThatCannotRunTheCheckIsSaid) {
  const std::vector<Finding> findings =
      JudgeJavaFacts(HealthyFacts(), {"/usr/bin/fish", "/bin/sh"});
  EXPECT_TRUE(Has(findings, Severity::kWarning, "你的登录 shell 是 /usr/bin/fish"));
}

TEST(JavaDoctorReport, ValuesStartInOneColumnAndTheVerdictEndsIt) {
  JavaFacts facts = HealthyFacts();
  // A second javac on PATH, so the listing must number it "2.".
  facts.javacOnPath.push_back("/opt/jdk-21/bin/javac");
  const Text report = JavaDoctorReport(facts, kBash);
  // In code page 936 a Chinese character is two bytes and two columns.
  std::size_t column = 0;
  // In code page 936 byte offsets equal display columns, so comparing find offsets compares where
  // values start on screen.
  for (const Text& line : TextSplit(report, "\n")) {
    for (const char* label :
         {"PATH  ", "javac  ", "JAVA_HOME  ", "编译 Hello.java  ", "PATH 上的 javac  "}) {
      // rfind at position 0 is a prefix test: lines not starting with this label are skipped.
      if (line.rfind(Gbk(label), 0) != 0) continue;
      const std::size_t at = line.find_first_not_of(' ', Gbk(label).size());
      // The first label found fixes the column, and every later label must start its value there
      // too.
      if (column == 0) column = at;
      EXPECT_EQ(at, column) << line;
    }
  }
  // Fails if no label was found at all, which would make the column check vacuous.
  EXPECT_GT(column, 0u);
  EXPECT_NE(report.find("2. /opt/jdk-21/bin/javac"), Text::npos) << report;
  EXPECT_NE(report.find("Hello, Java 17.0.9"), Text::npos);
  // The verdict must be the last text: everything from the last "结论" to the end equals this one
  // line.
  EXPECT_EQ(report.substr(report.rfind(Gbk("结论"))),
            Gbk("结论：正常。下次登录后可以用 JDK 编译并运行 Java 程序。\n"));
}

}  // namespace
}  // namespace quillet
