/*
 * Turns JavaFacts gathered from a login shell into graded findings and a plain-text report.
 * JudgeJavaFacts applies its rules in a fixed order and then sorts the findings so that problems
 * come first. Healthy looks only at whether any problem is among them. JavaDoctorReport lays the
 * facts out in two columns, adds the marked findings and ends with the verdict from Healthy. Text
 * shown to the user goes through Gbk, and column widths are counted in bytes of that encoding.
 */
#include "core/javaenv/java_doctor.h"

#include <algorithm>
#include <cctype>

namespace quillet {
namespace {

// Values start in this column; in code page 936 a Chinese character is two
// bytes and two columns wide, so byte counts are columns.
constexpr std::size_t kValueColumn = 18;

// Everything before the last '/'. A bare name gives empty, and so does "/java", so the
// mixed-folder check treats two such paths as the same folder.
Text FolderOf(const Text& path) {
  const auto slash = path.rfind('/');
  return slash == Text::npos ? Text() : path.substr(0, slash);
}

Text Label(const Text& label) {
  Text out = label;
  // Pads the label out to the value column, or adds a single space when the label already fills
  // it: "PATH" (4 bytes) gets 14 spaces, and a 20-byte label gets 1.
  out.append(label.size() < kValueColumn ? kValueColumn - label.size() : 1, ' ');
  return out;
}

// Further lines of a value, below its first.
Text Indented(const Text& lines) {
  Text out;
  for (const Text& line : TextSplit(lines, "\n")) {
    out += Text(kValueColumn, ' ') + line + "\n";
  }
  return out;
}

Text Line(const Text& label, const Text& value) { return Label(label) + value + "\n"; }

Text Program(const Text& found, const Text& real) {
  if (found.empty()) return Gbk("（找不到）");
  return real.empty() || real == found ? found : found + " -> " + real;
}

// The current folder counts as present when an element is empty or ".", and also when the
// CLASSPATH as a whole is empty.
bool HasCurrentFolder(const Text& classPath) {
  for (const Text& element : TextSplit(classPath, ":")) {
    if (element.empty() || element == ".") return true;
  }
  return classPath.empty();
}

bool HasElement(const Text& list, const char* element) {
  for (const Text& e : TextSplit(list, ":")) {
    // A single trailing slash is accepted, so "/usr/bin/" counts as "/usr/bin"; other spellings
    // such as "/usr//bin" do not.
    if (e == element || e == Text(element) + "/") return true;
  }
  return false;
}

bool EndsWithBin(Text folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0;
}

void Add(std::vector<Finding>& out, Severity severity, const Text& text) {
  out.push_back({severity, text});
}

}  // namespace

int JavaFeatureVersion(const Text& output) {
  // The first number run in the first line; "1.x" is the old naming of x.
  const Text first = output.substr(0, output.find('\n'));
  std::size_t i = 0;
  while (i < first.size() && !std::isdigit(static_cast<unsigned char>(first[i]))) ++i;
  auto number = [&](std::size_t& at) {
    int value = 0;
    // Reading stops once the value reaches 10000, which keeps the int from overflowing on a long
    // run of digits.
    while (at < first.size() && std::isdigit(static_cast<unsigned char>(first[at])) &&
           value < 10000) {
      value = value * 10 + (first[at++] - '0');
    }
    return value;
  };
  if (i == first.size()) return 0;
  int major = number(i);
  // For "java version \"1.8.0_392\"" the first run gives 1, and a '.' then '8' follow, so the
  // second run gives 8. "javac 17.0.2" gives 17 and stops at the dot.
  if (major == 1 && i + 1 < first.size() && first[i] == '.' &&
      std::isdigit(static_cast<unsigned char>(first[i + 1]))) {
    ++i;
    major = number(i);
  }
  return major;
}

std::vector<Finding> JudgeJavaFacts(const JavaFacts& f, const DoctorShell& shell) {
  std::vector<Finding> out;
  // Findings are added in a fixed order, and the stable sort at the end keeps that order within
  // each severity.
  if (shell.used != shell.userShell) {
    Add(out, Severity::kWarning,
        Gbk("你的登录 shell 是 ") + shell.userShell +
            Gbk("，它不读取 Java 配置写入的文件，也不能运行这项检查；以上结果来自 ") + shell.used +
            Gbk(" -l。"));
  }
  if (!f.complete) {
    Add(out, Severity::kProblem,
        Gbk("登录 shell 没有把检查做完：它的启动文件可能出错或提前退出了。"));
  }
  if (f.javac.empty()) {
    Add(out, Severity::kProblem,
        Gbk("新的登录 shell 找不到 javac：PATH 上没有 JDK。在 Java 页上选择 JDK 文件夹后"
            "“一键配置”，或运行 quillet --java-setup <JDK 文件夹>。"));
  }
  if (f.java.empty()) {
    Add(out, Severity::kProblem, Gbk("新的登录 shell 找不到 java。"));
  }
  if (f.javaHomeSet && !f.javaHomeIsJdk) {
    Text text = Gbk("JAVA_HOME（") + f.javaHome + Gbk("）不是 JDK 文件夹：其中没有 bin/javac。");
    if (EndsWithBin(f.javaHome)) {
      text += Gbk("JAVA_HOME 应当是 JDK 的文件夹本身，而不是其中的 bin。");
    }
    Add(out, Severity::kProblem, text);
  }
  // This is checked only on a complete run, because a cut-off script may never have printed a
  // usable PATH line.
  if (f.complete && !HasElement(f.path, "/usr/bin") && !HasElement(f.path, "/bin")) {
    Add(out, Severity::kWarning,
        Gbk("PATH 中没有 /usr/bin：启动文件把 PATH 整个换掉了，而不是在它前面或后面添加"
            "（应写作 PATH=\"$JAVA_HOME/bin:$PATH\"）。"));
  }
  // compileStatus and runStatus stay at -1 when a step never ran or its status did not parse, so
  // only values above zero are counted as failures.
  if (f.compileStatus > 0) {
    Add(out, Severity::kProblem,
        Gbk("编译 Hello.java 失败（状态 ") + std::to_string(f.compileStatus) + Gbk("）。"));
  }
  if (f.runStatus > 0) {
    Text text = Gbk("运行 java Hello 失败（状态 ") + std::to_string(f.runStatus) + Gbk("）。");
    if (f.classPathSet && !HasCurrentFolder(f.classPath)) {
      text += Gbk("CLASSPATH 中没有当前文件夹“.”，java 找不到刚编译好的类。");
    }
    Add(out, Severity::kProblem, text);
  } else if (f.runStatus == 0 && f.runOutput.rfind(DoctorProgramGreeting(), 0) != 0) {
    Add(out, Severity::kProblem, Gbk("java Hello 运行了，但没有打印出预期的问候。"));
  }
  // When both programs were found and the script completed, a compile status still at -1 means the
  // full form's temporary-folder branch did not run.
  if (!f.javac.empty() && !f.java.empty() && f.complete && f.compileStatus == -1) {
    Add(out, Severity::kProblem, Gbk("无法建立临时文件夹，没能试编译。"));
  }
  // Resolved paths are compared, so a link on PATH that leads to JAVA_HOME's own javac is not
  // reported.
  if (f.javaHomeIsJdk && !f.javacReal.empty() && f.javacReal != f.javaHomeJavacReal) {
    Add(out, Severity::kWarning,
        Gbk("PATH 上先找到的 javac（") + f.javac + Gbk("）不是 JAVA_HOME 的 javac（") + f.javaHome +
            Gbk("/bin/javac），命令行用的是前者。可以在 Java 页上重新“一键配置”，"
                "并在询问时把 JDK 放到 PATH 最前面。"));
  }
  if (!f.javacReal.empty() && !f.javaReal.empty() &&
      FolderOf(f.javacReal) != FolderOf(f.javaReal)) {
    Add(out, Severity::kWarning,
        Gbk("java 和 javac 来自不同的文件夹（") + FolderOf(f.javaReal) + Gbk(" 和 ") +
            FolderOf(f.javacReal) + Gbk("）。"));
  }
  const int javacMajor = JavaFeatureVersion(f.javacVersion);
  const int javaMajor = JavaFeatureVersion(f.javaVersion);
  if (javacMajor > 0 && javaMajor > 0 && javacMajor != javaMajor) {
    Add(out, Severity::kWarning,
        Gbk("javac 是 ") + std::to_string(javacMajor) + Gbk(" 版，java 是 ") +
            std::to_string(javaMajor) + Gbk(" 版：新版 javac 编译的类，旧版 java 不能运行。"));
  }
  if (!f.javaHomeSet) {
    Add(out, Severity::kNote, Gbk("JAVA_HOME 没有设置；Maven、Gradle 和许多 IDE 需要它。"));
  }
  // Severity is ordered kNote < kWarning < kProblem, so comparing with > puts problems first and
  // notes last.
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
    return static_cast<int>(a.severity) > static_cast<int>(b.severity);
  });
  return out;
}

bool Healthy(const std::vector<Finding>& findings) {
  return std::none_of(findings.begin(), findings.end(),
                      [](const Finding& f) { return f.severity == Severity::kProblem; });
}

Text JavaDoctorReport(const JavaFacts& f, const DoctorShell& shell) {
  Text r = Gbk("Java 体检：下次登录时的 Java 环境\n\n");
  r += Line(Gbk("登录 shell"),
            shell.used + " -l" +
                (shell.used == shell.userShell
                     ? Text()
                     : Gbk("（你的登录 shell 是 ") + shell.userShell + Gbk("）")));
  r += Line("PATH", f.path);
  r += Line("java", Program(f.java, f.javaReal));
  if (!f.javaVersion.empty()) r += Indented(f.javaVersion);
  r += Line("javac", Program(f.javac, f.javacReal));
  if (!f.javacVersion.empty()) r += Indented(f.javacVersion);
  r += Line("JAVA_HOME", !f.javaHomeSet    ? Gbk("（没有设置）")
                         : f.javaHomeIsJdk ? f.javaHome + Gbk("（是 JDK）")
                                           : f.javaHome + Gbk("（不是 JDK）"));
  r += Line("CLASSPATH", f.classPathSet ? f.classPath : Gbk("（没有设置）"));
  // The first javac gets the label. Later ones are indented to the value column, and all are
  // numbered from 1 in PATH order.
  for (std::size_t i = 0; i < f.javacOnPath.size(); ++i) {
    r += (i == 0 ? Label(Gbk("PATH 上的 javac")) : Text(kValueColumn, ' ')) +
         std::to_string(i + 1) + ". " + f.javacOnPath[i] + "\n";
  }
  // A step whose status is -1 gets no line, so a quick-form run shows neither the compile nor the
  // run.
  if (f.compileStatus >= 0) {
    r += Line(Gbk("编译 Hello.java"), f.compileStatus == 0 ? Gbk("成功") : Gbk("失败"));
    if (!f.compileOutput.empty()) r += Indented(f.compileOutput);
  }
  if (f.runStatus >= 0) {
    r += Line(Gbk("运行 java Hello"), f.runStatus == 0 ? Gbk("成功") : Gbk("失败"));
    if (!f.runOutput.empty()) r += Indented(f.runOutput);
  }
  // The verdict line below comes from these same findings through Healthy.
  const std::vector<Finding> findings = JudgeJavaFacts(f, shell);
  r += "\n";
  for (const Finding& finding : findings) {
    const char* mark = finding.severity == Severity::kProblem   ? "[问题] "
                       : finding.severity == Severity::kWarning ? "[注意] "
                                                                : "[提示] ";
    r += Gbk(mark) + finding.text + "\n";
  }
  r += Healthy(findings) ? Gbk("结论：正常。下次登录后可以用 JDK 编译并运行 Java 程序。\n")
                         : Gbk("结论：有问题。下次登录后还不能用 JDK 编译并运行 Java 程序。\n");
  return r;
}

}  // namespace quillet
