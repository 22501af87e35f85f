#include "gui/pages/quick_tools_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <cstdlib>

#include "core/quicktools/desktop_entry.h"
#include "gui/app_state.h"
#include "gui/gui_text.h"
#include "gui/main_window.h"
#include "gui/pages/file_icon_picture.h"
#include "gui/pages/quick_tools_folder_label.h"

namespace quillet {

namespace {

constexpr char kToolsListName[] = "快捷工具列表框";
constexpr int kIconSide = 30;
constexpr QRgb kWhite = 0xFFFFFFFF;
// Copying a batch of files changes the folder many times in a row; the
// list is made again once it has been quiet this long.
constexpr int kSettleMilliseconds = 150;

void AddToolItem(QListWidget* list, const QuickTool& tool) {
  const Bytes bmp = IconPicture(QuickToolIcon(tool), kIconSide, kIconSide, kWhite);
  QPixmap picture;
  if (!picture.loadFromData(bmp.data(), static_cast<uint>(bmp.size()), "BMP")) {
    picture = QPixmap(kIconSide, kIconSide);
    picture.fill(Qt::white);
  }
  // File names are native (UTF-8) bytes while item texts are code page 936.
  QListWidgetItem* item =
      MainWindow::AddItem(list, picture, FromQString(QString::fromStdString(tool.name)));
  item->setToolTip(QString::fromStdString(tool.path));
}

std::string LocaleOf(const QuickToolsOptions& options) {
  if (!options.locale.empty()) return options.locale;
  return MessagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace

QuickToolsPage::QuickToolsPage(QListWidget* list, AppContext& context, QuickToolsOptions options)
    : QObject(list),
      context_(context),
      options_(std::move(options)),
      list_(list),
      runDirectory_(context.services.runDirectory.DataDirectory()),
      folder_(QuickToolsFolder(runDirectory_)),
      tools_(std::make_shared<std::vector<QuickTool>>()) {
  setObjectName(QStringLiteral("quillet.quickToolsPage"));
  options_.locale = LocaleOf(options_);
  EnsureIconTheme();
  connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    OpenQuickTool(context_.services.shell, *tools_, list_->row(item));
  });

  if (QWidget* page = list->parentWidget()) {
    // An installed copy keeps the folder among the user's data, where
    // nobody would look: the page names it beside its title.
    if (runDirectory_ != context.services.runDirectory.Directory()) {
      ShowQuickToolsFolder(page, folder_, context.services.shell);
    }
    open_ = new QPushButton(Ui("打开文件夹"), page);
    open_->setObjectName(QStringLiteral("打开文件夹按钮"));
    open_->setGeometry(436, 21, 107, 30);
    open_->setToolTip(Ui("打开 ") + QString::fromStdString(folder_) + QLatin1Char('\n') +
                      Ui("把程序、快捷方式或文档放进这个文件夹，它们就会出现在这里"));
    open_->show();
    connect(open_, &QPushButton::clicked, this, [this] {
      // The folder may be gone meanwhile; it is where the user expects it.
      CreateQuickToolsFolder(runDirectory_);
      context_.services.shell.OpenFile(folder_);
    });
  }

  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &QuickToolsPage::List);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
          &QuickToolsPage::OnDirectoryChanged);
  Watch();
}

void QuickToolsPage::Watch() {
  // The run directory too: the creation sequence makes the tools folder
  // only after the first listing has started.
  const QString run = QString::fromStdString(runDirectory_);
  const QString folder = QString::fromStdString(folder_);
  if (!watcher_.directories().contains(run) && QFileInfo(run).isDir()) watcher_.addPath(run);
  if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir()) {
    watcher_.addPath(folder);
  }
}

void QuickToolsPage::OnDirectoryChanged(const QString& path) {
  const bool toolsFolder = path == QString::fromStdString(folder_);
  const bool watched = watcher_.directories().contains(QString::fromStdString(folder_));
  // A change in the run directory matters only when the tools folder came
  // or went with it.
  if (!toolsFolder && watched == QFileInfo(QString::fromStdString(folder_)).isDir()) return;
  Watch();
  settle_.start();
}

void QuickToolsPage::List() {
  const int generation = ++generation_;
  QPointer<QuickToolsPage> alive(this);
  AppState* state = &context_.state;
  QThread* worker =
      QThread::create([folder = folder_, locale = options_.locale, alive, state, generation] {
        std::vector<QuickTool> found = ListQuickTools(folder, nullptr, locale);
        QObject* gui = QCoreApplication::instance();
        auto current = [alive, generation] {
          return alive && alive->generation_ == generation && alive->list_;
        };
        // The whole list first, so a double-click only ever reads a finished
        // list; then one item per file.
        QMetaObject::invokeMethod(
            gui,
            [alive, current, state, found] {
              if (!current()) return;
              *alive->tools_ = found;
              state->quickToolPaths.clear();
              for (const QuickTool& tool : found) state->quickToolPaths.push_back(tool.path);
              alive->list_->clear();
            },
            Qt::QueuedConnection);
        for (const QuickTool& tool : found) {
          QMetaObject::invokeMethod(
              gui,
              [alive, current, tool] {
                if (current()) AddToolItem(alive->list_.data(), tool);
              },
              Qt::QueuedConnection);
        }
      });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

void StartQuickTools(MainWindow& window, AppContext& context, QuickToolsOptions options) {
  QListWidget* list = window.findChild<QListWidget*>(QString::fromUtf8(kToolsListName));
  if (list == nullptr) return;
  auto* page = new QuickToolsPage(list, context, std::move(options));
  page->List();
}

std::function<void(MainWindow&)> MakeStartQuickTools(AppContext& context,
                                                     QuickToolsOptions options) {
  return [&context, options = std::move(options)](MainWindow& window) {
    StartQuickTools(window, context, options);
  };
}

}  // namespace quillet
