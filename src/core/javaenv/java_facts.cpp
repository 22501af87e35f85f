/*
 * Builds a POSIX shell script, runs it in the user's login shell and reads its output back into
 * JavaFacts. The script reports each fact as an "@key value" line. Multi-line outputs, such as
 * versions and compiler messages, arrive as one line per line under the same key and are joined
 * again here. A final "@end 1" marks a run that reached its end, which is how a shell that stopped
 * early is told apart.
 */
#include "core/javaenv/java_facts.h"

#include <charconv>

#include "core/javaenv/run_and_capture.h"

namespace quillet {
namespace {

// Helpers run with a PATH of the system's own folders, so a broken PATH of
// the user's (the very thing being looked at) cannot hide them. javac and
// java are run by the paths the user's PATH gives.
constexpr const char* kScriptHead = R"SH(: quillet java facts
H=/usr/local/bin:/usr/bin:/bin
aid() { ( PATH=$H; export PATH; "$@" ); }
put() { printf '@%s %s\n' "$1" "$2"; }
each() { k=$1; shift; printf '%s\n' "$*" | while IFS= read -r l; do put "$k" "$l"; done; }
real() { aid readlink -f -- "$1" 2>/dev/null || printf '%s\n' "$1"; }
found() { w=$(command -v "$1" 2>/dev/null) || return 0; case $w in /*) ;; */*) w=$(pwd)/$w ;; *) return 0 ;; esac; printf '%s\n' "$w"; }
P=$PATH
put path "$P"
if [ -n "${JAVA_HOME+x}" ]; then
  put java_home_set 1; put java_home "$JAVA_HOME"
  if [ -f "$JAVA_HOME/bin/javac" ] && [ -x "$JAVA_HOME/bin/javac" ]; then
    put java_home_jdk 1; put java_home_javac "$(real "$JAVA_HOME/bin/javac")"
  fi
fi
if [ -n "${CLASSPATH+x}" ]; then put classpath_set 1; put classpath "$CLASSPATH"; fi
c=$(found javac); j=$(found java)
if [ -n "$c" ]; then put javac "$c"; put javac_real "$(real "$c")"; fi
if [ -n "$j" ]; then put java "$j"; put java_real "$(real "$j")"; fi
# Each javac once: /bin and /usr/bin are one folder on merged systems.
seen=:
o=$IFS; IFS=:; set -f
for d in $P; do
  [ -n "$d" ] || d=.
  if [ -f "$d/javac" ] && [ -x "$d/javac" ]; then
    r=$(real "$d/javac")
    case $seen in *":$r:"*) ;; *) seen=$seen$r:; put javac_all "$d/javac" ;; esac
  fi
done
IFS=$o; set +f
)SH";

// The versions and a one-class program in a folder of its own, run the way
// a learner runs it: "javac Hello.java", then "java Hello" with the
// session's CLASSPATH. A program that hangs is stopped after two minutes.
constexpr const char* kScriptFull = R"SH(T=$(aid command -v timeout)
run() { if [ -n "$T" ]; then "$T" 120 "$@"; else "$@"; fi; }
if [ -n "$c" ]; then each javac_version "$(run "$c" -version 2>&1)"; fi
if [ -n "$j" ]; then each java_version "$(run "$j" -version 2>&1)"; fi
if [ -n "$c" ] && [ -n "$j" ] && d=$(aid mktemp -d "${TMPDIR:-/tmp}/quillet-doctor.XXXXXX"); then
  printf '%s\n' 'public class Hello {' '  public static void main(String[] args) {' \
    '    System.out.println("Hello, Java " + System.getProperty("java.version"));' '  }' '}' \
    > "$d/Hello.java"
  out=$(cd "$d" && run "$c" Hello.java 2>&1); s=$?
  put compile_status "$s"; each compile_output "$out"
  if [ "$s" -eq 0 ]; then
    out=$(cd "$d" && run "$j" Hello 2>&1); s=$?
    put run_status "$s"; each run_output "$out"
  fi
  aid rm -rf -- "$d"
fi
)SH";

void Append(Text& to, const Text& line) {
  // Rebuilds multi-line text: the first line goes in as is and each later one follows a newline.
  // Three "@java_version" lines give back three lines with no trailing newline.
  if (!to.empty()) to += '\n';
  to += line;
}

int Status(const Text& value) {
  int status = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), status);
  // The whole value must be a number: "1" gives 1, while "", " 1" or "1x" give -1, the same value
  // as a step that never ran.
  return error == std::errc() && end == value.data() + value.size() ? status : -1;
}

}  // namespace

Text DoctorProgramGreeting() { return "Hello, Java "; }

Text JavaFactsScript(bool full) {
  Text script = kScriptHead;
  // The full part uses c, j, aid and each, which the head defines, so it works only when appended
  // after the head.
  if (full) script += kScriptFull;
  // end comes last, so complete is set only when the shell reached every earlier command.
  script += "put end 1\n";
  return script;
}

JavaFacts ParseJavaFacts(const Text& output) {
  JavaFacts f;
  for (const Text& raw : TextSplit(output, "\n")) {
    Text line = raw;
    // A trailing carriage return is dropped so that keys and values compare the same when output
    // arrives with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines that do not start with '@', such as messages printed by the user's startup files, are
    // ignored.
    if (line.empty() || line[0] != '@') continue;
    const auto space = line.find(' ');
    // "@java_home /opt/jdk 17" gives the key java_home and the value "/opt/jdk 17". A line with no
    // space has the whole rest as its key and an empty value.
    const Text key = line.substr(1, space == Text::npos ? Text::npos : space - 1);
    const Text value = space == Text::npos ? Text() : line.substr(space + 1);
    // Single-valued keys keep the last value seen; keys not listed here fall through and are
    // dropped.
    if (key == "path")
      f.path = value;
    else if (key == "java_home_set")
      f.javaHomeSet = value == "1";
    else if (key == "java_home")
      f.javaHome = value;
    else if (key == "java_home_jdk")
      f.javaHomeIsJdk = value == "1";
    else if (key == "java_home_javac")
      f.javaHomeJavacReal = value;
    else if (key == "classpath_set")
      f.classPathSet = value == "1";
    else if (key == "classpath")
      f.classPath = value;
    else if (key == "javac")
      f.javac = value;
    else if (key == "javac_real")
      f.javacReal = value;
    else if (key == "java")
      f.java = value;
    else if (key == "java_real")
      f.javaReal = value;
    else if (key == "javac_all")
      f.javacOnPath.push_back(value);
    else if (key == "javac_version")
      Append(f.javacVersion, value);
    else if (key == "java_version")
      Append(f.javaVersion, value);
    else if (key == "compile_status")
      f.compileStatus = Status(value);
    else if (key == "compile_output")
      Append(f.compileOutput, value);
    else if (key == "run_status")
      f.runStatus = Status(value);
    else if (key == "run_output")
      Append(f.runOutput, value);
    else if (key == "end")
      f.complete = true;
  }
  return f;
}

JavaFacts GatherJavaFacts(ProcessRunner& loginShell, EventPump& pump, bool full) {
  return ParseJavaFacts(RunAndCapture(loginShell, pump, JavaFactsScript(full), nullptr, false));
}

}  // namespace quillet
