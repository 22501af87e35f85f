/*
 * Writes two executable sh scripts into folder/bin. javac answers -version and copies each .java
 * argument to a matching .class file. java answers -version on standard error, then searches the
 * colon-separated CLASSPATH entries for the named class, treating empty entries and an unset
 * CLASSPATH as ".". It greets when the class is found and exits 1 with an error otherwise.
 */
#include "fake_jdk.h"

#include "temp_folder.h"

namespace quillet::testing {

void MakeFakeJdk(const std::string& folder) {
  WriteFile(folder + "/bin/javac",
            "#!/bin/sh\n"
            "if [ \"$1\" = -version ]; then echo 'javac 99.0.1-quillet'; exit 0; fi\n"
            "for f do case $f in *.java) cp \"$f\" \"${f%.java}.class\" || exit 1 ;; esac; done\n",
            true);
  WriteFile(
      folder + "/bin/java",
      "#!/bin/sh\n"
      "if [ \"$1\" = -version ]; then echo 'openjdk version \"99.0.1-quillet\"' >&2; exit 0; fi\n"
      "IFS=:\n"
      "for d in ${CLASSPATH-.}; do\n"
      "  [ -n \"$d\" ] || d=.\n"
      "  if [ -f \"$d/$1.class\" ]; then echo 'Hello, Java 99.0.1-quillet'; exit 0; fi\n"
      "done\n"
      "echo \"错误: 找不到或无法加载主类 $1\" >&2\n"
      "exit 1\n",
      true);
}

}  // namespace quillet::testing
