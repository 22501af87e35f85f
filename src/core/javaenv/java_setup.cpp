/*
 * Drives the one-click Java set-up and its undo. A click first checks the chosen folder.
 * ConfigureJavaEnvironment then backs up the scope's store, writes JAVA_HOME, CLASSPATH and Path,
 * restores from the backup when any write fails, and refreshes the page's probe. A quick facts run
 * in a fresh login shell then decides whether the next login uses the chosen JDK, and may offer to
 * move its entries to the front of Path. Undo calls the backend's Restore directly.
 */
#include "core/javaenv/java_setup.h"

namespace quillet {

using namespace setup_dialog;

namespace {

constexpr const char* kJavaEntries[] = {"%JAVA_HOME%\\bin", "%JAVA_HOME%\\jre\\bin"};

bool IsJavaEntry(const Text& element) {
  for (const char* entry : kJavaEntries) {
    // The comparison ignores letter case, so "%java_home%\BIN" is recognized as the first entry.
    if (TextUpper(element) == TextUpper(entry)) return true;
  }
  return false;
}

Text FileList(EnvironmentBackend& environment, EnvironmentScope scope) {
  Text list;
  for (const StoreFile& f : environment.StoreFiles(scope)) {
    // One line per store file: two spaces, its path, then who reads it in full-width parentheses.
    list += "  " + f.path + Gbk("（") + f.readBy + Gbk("）") + "\n";
  }
  return list;
}

Text WhenItTakesEffect(EnvironmentScope scope) {
  return scope == EnvironmentScope::kSystem
             ? Gbk("所有用户新打开的登录终端立即生效，图形界面程序在重新登录后生效；"
                   "已经打开的终端不受影响。")
             : Gbk("新打开的登录终端立即生效，图形界面程序在重新登录后生效；"
                   "已经打开的终端不受影响。");
}

void ShowError(const JavaSetupServices& s, const Text& instruction, const Text& content) {
  s.messages.ShowTaskMessage(instruction, Gbk("错误信息"), content, kOkButton, kErrorIcon);
}

// What a fresh login finds once `jdk` has been written.
enum class LoginVerdict { kUsesJdk, kOtherJavac, kNotPickedUp };

LoginVerdict Verdict(const JavaFacts& facts, const Text& jdk) {
  // This is a plain string comparison, so a JAVA_HOME of "/opt/jdk/" counts as not picked up when
  // "/opt/jdk" was chosen.
  if (!facts.javaHomeSet || facts.javaHome != jdk) return LoginVerdict::kNotPickedUp;
  // A javac that could not be resolved, or one that resolves somewhere other than
  // JAVA_HOME/bin/javac, means PATH leads first to another javac or to none.
  if (facts.javacReal.empty() || facts.javacReal != facts.javaHomeJavacReal) {
    return LoginVerdict::kOtherJavac;
  }
  return LoginVerdict::kUsesJdk;
}

Text LoginFinding(LoginVerdict verdict, const JavaFacts& facts, const Text& jdk) {
  switch (verdict) {
    case LoginVerdict::kUsesJdk:
      return Gbk("新的登录 shell 将使用 ") + facts.javac + Gbk("。");
    case LoginVerdict::kOtherJavac:
      return facts.javac.empty()
                 ? Gbk("但新的登录 shell 仍找不到 javac。")
                 : Gbk("但新的登录 shell 会先找到 ") + facts.javac + Gbk("，而不是 ") + jdk +
                       Gbk("/bin/javac：PATH 上它排在前面。");
    case LoginVerdict::kNotPickedUp:
      break;
  }
  return Gbk("但新的登录 shell 没有读到这些设置（它的 JAVA_HOME 是“") + facts.javaHome +
         Gbk("”）：也许它的启动文件之后又改了 JAVA_HOME，或者它不读这些文件。"
             "可以运行 quillet --java-doctor 查看详情。");
}

// Puts the JDK's entries at the front of Path, probes again and says what
// the next login runs now.
void PutJdkFirst(const JavaSetupServices& s, JavaEnvironmentPage& page, const Text& jdk) {
  EnvironmentStore store(s.environment, s.pump);
  std::vector<Text> listing;
  store.List(listing, s.scope);
  // The Path read from the listing is the stored one, with references unexpanded, and it is
  // rewritten whole with the Java entries moved to the front.
  if (!store.Write("Path", JavaFirstPathValue(ValueFromListing(listing, "Path")), s.scope)) {
    ShowError(s, Gbk("无法修改 Path"), Gbk("写入环境配置失败，Path 保持不变。"));
    return;
  }
  // Facts are gathered again after the write, so the message tells what a login sees now.
  RefreshEnvironment(s.runner, s.loginShell, s.pump, page);
  const JavaFacts facts = GatherJavaFacts(s.loginShell, s.pump, false);
  const LoginVerdict verdict = Verdict(facts, jdk);
  s.messages.ShowTaskMessage(Gbk("已把 JDK 放到 Path 的最前面"), Gbk("提示"),
                             LoginFinding(verdict, facts, jdk), kOkButton,
                             verdict == LoginVerdict::kUsesJdk ? kSuccessIcon : kInformationIcon);
}

}  // namespace

Text JdkPathPlaceholder() { return Gbk("Jdk 路径.."); }

Text JdkFolderDialogTitle() { return Gbk("jdk文件夹"); }

Text JavaClassPathValue() { return ".;%JAVA_HOME%\\lib\\dt.jar;%JAVA_HOME%\\lib\\tools.jar;"; }

Text JavaPathValue(const Text& currentPath) {
  const Text entries = "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;";
  // The Java entries are appended: "C:\a" gives "C:\a;%JAVA_HOME%\bin;%JAVA_HOME%\jre\bin;". An
  // empty value, or one that already ends in ';', gets no extra separator.
  if (currentPath.empty() || currentPath.back() == ';') return currentPath + entries;
  return currentPath + ";" + entries;
}

Text JavaFirstPathValue(const Text& currentPath) {
  Text rest;
  bool first = true;
  for (const Text& element : TextSplit(currentPath, ";")) {
    // Existing Java entries are dropped, in any letter case, before being put back in front, so
    // neither appears twice.
    if (IsJavaEntry(element)) continue;
    if (!first) rest += ';';
    rest += element;
    first = false;
  }
  // TextSplit gives no piece for a final ";"; the stored form keeps it.
  if (!rest.empty() && !currentPath.empty() && currentPath.back() == ';') rest += ';';
  // "A;%java_home%\bin;B;" becomes "%JAVA_HOME%\bin;%JAVA_HOME%\jre\bin;A;B;". A Path of nothing
  // but Java entries becomes the two entries alone.
  return "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;" + rest;
}

EnvironmentScope ChooseSetupScope(EnvironmentBackend& environment) {
  // The machine scope is chosen when it is writable; otherwise the current user's scope is used.
  return environment.CanWrite(EnvironmentScope::kSystem) ? EnvironmentScope::kSystem
                                                         : EnvironmentScope::kUser;
}

bool ConfigureJavaEnvironment(const JavaSetupServices& services, JavaEnvironmentPage& page) {
  EnvironmentStore store(services.environment, services.pump);
  const EnvironmentScope scope = services.scope;
  std::vector<Text> listing;
  store.List(listing, scope);
  // The value as stored, references unexpanded: it is written back whole.
  const Text currentPath = ValueFromListing(listing, "Path");
  // Each step runs only if every step before it succeeded, so a failed backup writes nothing and a
  // failed write skips the writes after it.
  bool written = store.Backup(scope);
  written = written && store.Write("JAVA_HOME", page.JdkPath(), scope);
  written = written && store.Write("CLASSPATH", JavaClassPathValue(), scope);
  written = written && store.Write("Path", JavaPathValue(currentPath), scope);
  // Half a set-up helps nobody: what was written goes back, with the copy.
  if (!written) store.Restore(scope);
  // The page is refreshed whether or not the writes succeeded.
  RefreshEnvironment(services.runner, services.loginShell, services.pump, page);
  store.Destroy();
  return written;
}

SetupOutcome OnSetupButtonClicked(const JavaSetupServices& services, JavaEnvironmentPage& page) {
  const Text path = page.JdkPath();
  // The placeholder text counts as no path at all.
  if (path.empty() || path == JdkPathPlaceholder()) {
    services.messages.ShowTaskMessage(Gbk("错误的JDK路径"), Gbk("错误信息"), " ", kOkButton,
                                      kErrorIcon);
    return SetupOutcome::kBadPath;
  }
  // Writing a folder without a compiler would only leave the user with a
  // broken set-up to clean by hand.
  if (!services.jdks.HoldsCompiler(path)) {
    ShowError(services, Gbk("所选文件夹不是JDK文件夹"),
              Gbk("在该文件夹的 bin 子文件夹中没有找到 javac，请选择JDK的安装文件夹。"));
    return SetupOutcome::kNotAJdk;
  }
  // A name the sessions would read as another folder ("jdk;x" as two PATH
  // entries, say) is refused rather than exported as a different path.
  const Text unkept = services.environment.UnkeptFolderCharacters(path);
  if (!unkept.empty()) {
    Text shown;
    for (char c : unkept) {
      if (!shown.empty()) shown += ' ';
      // Each offending character is shown on its own, separated by spaces. Bytes below 0x20 are
      // shown as a control-character label instead of being printed, so ';' and a tab appear as
      // ';' followed by that label.
      shown += static_cast<unsigned char>(c) < 0x20 ? Gbk("（控制字符）") : Text(1, c);
    }
    ShowError(services, Gbk("JDK 文件夹的名字无法原样写入环境变量"),
              Gbk("文件夹的路径中含有 ") + shown +
                  Gbk("，登录后会被当成另一个路径。请把 JDK 放到名字里没有这些字符的文件夹中，"
                      "再选择它。"));
    return SetupOutcome::kUnkeptFolder;
  }
  // A page that already shows the configured status asks first. Only OK goes on; any other answer
  // returns kDeclined without writing.
  if (page.JavaStatus() == JavaConfiguredText()) {
    const int pressed = services.messages.ShowTaskMessage(
        Gbk("您已成功配置Java环境，重复该操作可能会导致异常！"), Gbk("错误信息"),
        Gbk("确定继续配置？"), kOkButton | kNoButton, kInformationIcon);
    if (pressed != kOkPressed) return SetupOutcome::kDeclined;
  }
  if (!ConfigureJavaEnvironment(services, page)) {
    ShowError(services, Gbk("无法写入环境配置"),
              Gbk("以下文件中有的无法写入，所有文件都保持原样：\n") +
                  FileList(services.environment, services.scope));
    return SetupOutcome::kWriteFailed;
  }
  // The quick form is enough here, because only the JAVA_HOME and the javac that the next login
  // sees are needed.
  const JavaFacts facts = GatherJavaFacts(services.loginShell, services.pump, false);
  const LoginVerdict verdict = Verdict(facts, path);
  const Text instruction = services.scope == EnvironmentScope::kSystem
                               ? Gbk("已写入系统的环境配置")
                               : Gbk("已写入当前用户的环境配置");
  Text content = Gbk("JAVA_HOME、CLASSPATH 和 Path 已写入：\n") +
                 FileList(services.environment, services.scope) +
                 WhenItTakesEffect(services.scope) + "\n\n" + LoginFinding(verdict, facts, path);
  // A javac that shadows the JDK is the one case that asks a question. kConfigured is returned
  // whatever the answer, because the writes have already succeeded.
  if (verdict == LoginVerdict::kOtherJavac && !facts.javac.empty()) {
    content += Gbk("\n\n要把所选 JDK 放到 Path 的最前面吗？");
    const int pressed = services.messages.ShowTaskMessage(instruction, Gbk("提示"), content,
                                                          kYesButton | kNoButton, kInformationIcon);
    if (pressed == kYesPressed) PutJdkFirst(services, page, path);
    return SetupOutcome::kConfigured;
  }
  services.messages.ShowTaskMessage(
      instruction, Gbk("提示"), content, kOkButton,
      verdict == LoginVerdict::kUsesJdk ? kSuccessIcon : kInformationIcon);
  return SetupOutcome::kConfigured;
}

UndoOutcome UndoJavaSetup(const JavaSetupServices& services, JavaEnvironmentPage& page) {
  if (!services.environment.CanRestore(services.scope)) {
    services.messages.ShowTaskMessage(Gbk("没有可以撤销的 Java 配置"), Gbk("提示"),
                                      Gbk("还没有做过一键配置，或者已经全部撤销。"), kOkButton,
                                      kInformationIcon);
    return UndoOutcome::kNothingToUndo;
  }
  // The file list is read before Restore, and it is used in both the failure message and the
  // success message.
  const Text files = FileList(services.environment, services.scope);
  if (!services.environment.Restore(services.scope)) {
    ShowError(services, Gbk("无法撤销 Java 配置"),
              Gbk("以下文件中有的无法写回（没有权限？）：\n") + files);
    return UndoOutcome::kFailed;
  }
  // Only a successful restore refreshes the page.
  RefreshEnvironment(services.runner, services.loginShell, services.pump, page);
  services.messages.ShowTaskMessage(
      Gbk("已撤销上次的 Java 配置"), Gbk("提示"),
      Gbk("这些文件已恢复到配置之前的样子：\n") + files + WhenItTakesEffect(services.scope),
      kOkButton, kSuccessIcon);
  return UndoOutcome::kUndone;
}

Text JdkDialogStartFolder(JdkLocator& jdks) {
  const std::vector<Text> candidates = jdks.Candidates();
  // Returns the first candidate, or an empty folder when there is none.
  return candidates.empty() ? Text() : candidates.front();
}

}  // namespace quillet
