#include "gui/connection_wait.h"

#include <QLabel>
#include <QTimer>

#include "gui/run_responsive.h"

namespace quillet {
namespace {

// A quick check shows nothing: a notice flashing up and away at every start
// would be noise.
constexpr int kNoticeDelayMs = 300;

}  // namespace

bool ProbeConnectivityShowingWait(const ProbeTarget& target, const ProbeSteps& steps) {
  QLabel notice(QString::fromUtf8("正在检查网络连接……"));
  notice.setObjectName(QString::fromUtf8(kConnectionWaitName));
  notice.setWindowTitle(QStringLiteral("Quillet"));
  notice.setAlignment(Qt::AlignCenter);
  notice.setMinimumSize(260, 80);
  // Going away must not end the program: the first window follows it.
  notice.setAttribute(Qt::WA_QuitOnClose, false);
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, &notice, &QWidget::show);
  delay.start(kNoticeDelayMs);
  return RunResponsive([&target, &steps] { return ProbeConnectivity(target, steps); });
}

}  // namespace quillet
