// SPDX-License-Identifier: MIT
#include "tmain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "start.h"
#include "tdesktop.h"
#include "teventfeed.h"
#include "tgroupframe.h"

namespace tarnwick {

TProgressBar* progbar = nullptr;

namespace {

constexpr int kFrameWidth = 400;   // the window's outer frame, title bar and borders included
constexpr int kFrameHeight = 250;
constexpr int kGroupClientX = 4;   // where a group frame's client area starts
constexpr int kGroupClientY = 16;

// Places `gadget` at (x, y) of the client area of the group frame it lies in.
void PlaceInGroup(QWidget* gadget, int x, int y, int width, int height) {
  gadget->setGeometry(x + kGroupClientX, y + kGroupClientY, width, height);
}

// A label at (x, y) of its group frame, `width` wide; when the font needs more room for the text, up
// to `room` pixels (the distance to the next gadget on its right), so that no letter is cut off.
QLabel* NewLabel(const QString& text, QWidget* group, int x, int y, int width, int room) {
  auto* label = new QLabel(text, group);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const int needed = label->fontMetrics().horizontalAdvance(text);
  PlaceInGroup(label, x, y, std::clamp(needed, width, std::max(width, room)), 20);
  return label;
}

// The bytes that name `path` in the file system, or nothing when they would not name it exactly: a
// character the encoding cannot hold, or U+FFFD, which stands for bytes of a name that no text could
// show (and as bytes names another file).
std::optional<std::string> PathBytes(const QString& path) {
  if (path.contains(QChar::ReplacementCharacter)) return std::nullopt;
  const QByteArray bytes = QFile::encodeName(path);
  if (QFile::decodeName(bytes) != path) return std::nullopt;
  return bytes.toStdString();
}

}  // namespace

void SetWindowIconFromFile(QWidget* window, const QString& path, int index) {
  if (window == nullptr || index < 0) return;
  QImageReader reader(path);
  if (index != 0 && !reader.jumpToImage(index)) return;
  const QImage image = reader.read();
  if (image.isNull()) return;
  window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

TMain::TMain(TDesktop& desktop, TLoop loop)
    : desktop_(desktop), feed_(std::make_unique<TEventFeed>(*this)) {
  BuildWindow();
  CreateMenus();
  panels[0] = new TGroupFrame(window->centralWidget());
  panels[0]->setGeometry(0, 0, 416, 263);
  SetWindowIconFromFile(window.get(), QString::fromLatin1(kIconResource), 0);
  CreateCurrentPanel(0);
  buttons[2] = new QPushButton(QStringLiteral("Start"), panels[0]);
  buttons[2]->setGeometry(170 + kGroupClientX, 160 + kGroupClientY, 60, 20);
  buttons[2]->setAutoDefault(false);
  ConnectEvents();
  // Shown once its contents exist: nothing is drawn before the loop first waits, so the user sees
  // the same as when the window is shown first, and no child needs showing on its own.
  window->show();
  if (loop == TLoop::kEnter) CheckEvents();
}

TMain::~TMain() {
  if (progbar != nullptr && progbar->window() == window.get()) progbar = nullptr;
  feed_.reset();  // no more events while the widgets go
}

void TMain::BuildWindow() {
  window = std::make_unique<QMainWindow>(
      nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
  window->setWindowTitle(QStringLiteral("Tarnwick"));
  auto* client = new QWidget(window.get());
  client->setBackgroundRole(QPalette::Window);
  client->setAutoFillBackground(true);
  window->setCentralWidget(client);
  window->setAcceptDrops(true);
  // Until the window manager has told the size of its frame, the frame counts as nothing.
  window->setFixedSize(kFrameWidth, kFrameHeight);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  window->move(FrameX(area.width()), FrameY(area.height()));
}

void TMain::FitOuterFrame() {
  // Once the window manager has told the size of its frame: the client shrinks by it, so that the
  // outer frame stays 400 x 250 (its place, set by move(), already counts the frame).
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  const int width = kFrameWidth - (frame.width() - inner.width());
  const int height = kFrameHeight - (frame.height() - inner.height());
  if (width > 0 && height > 0 && (inner.width() != width || inner.height() != height)) {
    window->setFixedSize(width, height);
  }
}

void TMain::CreateMenus() {
  QMenuBar* bar = window->menuBar();
  menus[0] = bar->addMenu(QStringLiteral("&File"));
  menus[0]->menuAction()->setData(0);
  items_[0] = menus[0]->addAction(QStringLiteral("E&xit"));
  items_[0]->setData(MENU_EXIT);
  menus[1] = bar->addMenu(QStringLiteral("&Help"));
  menus[1]->menuAction()->setData(1);
  items_[1] = menus[1]->addAction(QStringLiteral("&About"));
  items_[1]->setData(MENU_ABOUT);
}

void TMain::CreateCurrentPanel(int flag) {
  if (flag != 0) return;
  panels[1] = new TGroupFrame(QStringLiteral("Convert options:"), panels[0]);
  PlaceInGroup(panels[1], 0, 0, 390, 150);
  QWidget* group = panels[1];

  txtfields[0] = new QLineEdit(QString::fromLatin1(kInfilePlaceholder), group);
  PlaceInGroup(txtfields[0], 10, 0, 300, 20);
  buttons[0] = new QPushButton(QStringLiteral("..."), group);
  PlaceInGroup(buttons[0], 330, 0, 40, 20);
  txtfields[1] = new QLineEdit(QString::fromLatin1(kOutfilePlaceholder), group);
  PlaceInGroup(txtfields[1], 10, 25, 300, 20);
  buttons[1] = new QPushButton(QStringLiteral("..."), group);
  PlaceInGroup(buttons[1], 330, 25, 40, 20);

  auto* separator = new QFrame(group);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  PlaceInGroup(separator, 10, 50, 370, 2);  // a separator wider than high is 2 pixels high

  QLabel* modeLabel = NewLabel(QStringLiteral("Mode: "), group, 10, 60, 40, 50);
  dropdown = new QComboBox(group);
  dropdown->setEditable(false);
  dropdown->addItem(QStringLiteral("Decode"));
  dropdown->addItem(QStringLiteral("Encode"));
  QPalette white = dropdown->palette();
  white.setColor(QPalette::Button, white.color(QPalette::Base));
  dropdown->setPalette(white);
  PlaceInGroup(dropdown, 60, 60, 80, 20);

  QLabel* lengthLabel = NewLabel(QStringLiteral("Length: "), group, 10, 85, 40, 50);
  txtfields[2] = new QLineEdit(QStringLiteral("64"), group);
  PlaceInGroup(txtfields[2], 60, 85, 40, 20);
  NewLabel(QStringLiteral("characters per line"), group, 110, 85, 120, 260);
  // Screen readers name the mode list and the length field after their labels.
  modeLabel->setBuddy(dropdown);
  lengthLabel->setBuddy(txtfields[2]);

  progbar = new TProgressBar(group);
  progbar->setRange(0, 100);
  progbar->setValue(0);
  progbar->setTextVisible(false);
  PlaceInGroup(progbar, 10, 110, 360, 20);

  for (QPushButton* button : {buttons[0], buttons[1]}) button->setAutoDefault(false);
  buttons[0]->setAccessibleName(QStringLiteral("Choose input file"));
  buttons[1]->setAccessibleName(QStringLiteral("Choose output file"));
  txtfields[0]->setAccessibleName(QStringLiteral("Input file"));
  txtfields[1]->setAccessibleName(QStringLiteral("Output file"));
  txtfields[2]->setAccessibleName(QStringLiteral("Characters per line"));
  dropdown->setAccessibleName(QStringLiteral("Mode"));
  progbar->setAccessibleName(QStringLiteral("Progress"));
}

void TMain::ConnectEvents() {
  TEventFeed* feed = feed_.get();
  window->installEventFilter(feed);
  for (QPushButton* button : buttons) {
    button->installEventFilter(feed);
    QObject::connect(button, &QPushButton::clicked, feed,
                     [feed, button] { feed->Post(kGadgetAction, button, 0); });
  }
  for (QLineEdit* field : txtfields) {
    field->installEventFilter(feed);
    QObject::connect(field, &QLineEdit::textEdited, feed,
                     [feed, field] { feed->Post(kGadgetAction, field, 0); });
  }
  QObject::connect(dropdown, &QComboBox::currentIndexChanged, feed, [feed] { feed->ModeChanged(); });
  QObject::connect(dropdown, &QComboBox::activated, feed,
                   [feed](int index) { feed->ModeActivated(index); });
  for (QAction* item : items_) {
    QObject::connect(item, &QAction::triggered, feed,
                     [feed, item] { feed->Post(kMenuAction, item, item->data().toInt()); });
  }
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, feed,
                   [feed](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) feed->Post(kAppResume, nullptr, 0);
                     if (state == Qt::ApplicationInactive) feed->Post(kAppSuspend, nullptr, 0);
                   });
}

TEvent TMain::WaitEvent() {
  while (queue_.Empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // This loop is no QEventLoop, so objects released with deleteLater go here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return *queue_.Take();
}

void TMain::CheckEvents() {
  for (;;) {
    const TEvent event = WaitEvent();
    if (event.id == kWindowClose) {
      desktop_.EndProgram(0);
      return;
    }
    if (event.data == MENU_EXIT) {
      desktop_.EndProgram(0);
      return;
    }
    if (event.data == MENU_ABOUT) desktop_.ShowMessage(AboutText());
    if (event.source == nullptr) continue;
    if (event.source == buttons[0]) {
      ChooseInput();
    } else if (event.source == buttons[1]) {
      ChooseOutput();
    } else if (event.source == buttons[2]) {
      Start();
    }
  }
}

void TMain::ChooseInput() {
  files[0] = desktop_.OpenFileName(QStringLiteral("Select Infile"), QDir::currentPath());
  if (!files[0].isEmpty()) txtfields[0]->setText(files[0]);
}

void TMain::ChooseOutput() {
  files[1] = desktop_.SaveFileName(QStringLiteral("Create Outfile"), QDir::currentPath());
  if (!files[1].isEmpty()) txtfields[1]->setText(files[1]);
}

void TMain::Start() {
  files[0] = txtfields[0]->text();
  files[1] = txtfields[1]->text();
  TStartRequest request;
  // A name the file system cannot be given exactly would open another file: refuse it instead.
  const auto refuse = [this](const QString& path) {
    desktop_.ShowMessage(QStringLiteral("The file name \"%1\" cannot be used: it holds a character "
                                        "that no file name here can hold exactly.")
                             .arg(path));
  };
  const std::optional<std::string> input = PathBytes(files[0]);
  const std::optional<std::string> output = PathBytes(files[1]);
  if (!input) refuse(files[0]);
  if (!output) refuse(files[1]);
  if (!input || !output) return;
  request.input = *input;
  request.output = *output;
  request.mode = dropdown->currentIndex();
  request.lineLength = txtfields[2]->text().toStdString();
  std::array<std::unique_ptr<TStream>, 2> streams;
  // A conversion that failed or was refused empties the bar; a refused path leaves it as it was.
  if (RunStart(request, *this, &streams) == TStartOutcome::kFailed) SetProgress(0.0f);
  // The streams of a conversion replace those of the one before; a refused Start leaves them.
  if (streams[0] != nullptr || streams[1] != nullptr) fstream = std::move(streams);
}

void TMain::SetFileField(int k, const QString& path) {
  if (k < 0 || k > 1) return;
  files[static_cast<std::size_t>(k)] = QDir::toNativeSeparators(path);
  txtfields[static_cast<std::size_t>(k)]->setText(files[static_cast<std::size_t>(k)]);
}

void TMain::ShowMessage(const std::string& text, TMessageKind /*kind*/) {
  TakePendingInput();
  // Every message of the window, errors included, is an information box.
  desktop_.ShowMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TMain::TakePendingInput() {
  // Clicks, keys and closes that came while Start ran (a conversion may take long) still wait in the
  // window system; nothing was handled meanwhile.
  // Once the modal box is up they would reach a blocked window and be dropped; handled now, while the
  // window takes input, they become events in the queue (several clicks on one button merge into
  // one), and the loop carries them out after the box. sync() makes the round trip to the window
  // system first, so that everything sent before now is in.
  QGuiApplication::sync();
}

void TMain::DrawProgress(float value) {
  if (progbar == nullptr) return;
  progbar->ShowValue(static_cast<int>(value * 100.0f));
}

QString TMain::AboutText() {
  return QStringList{
      QStringLiteral("Tarnwick - based on an earlier Base64 tool, with thanks"),
      QString(),
      VersionLine(QStringLiteral(TARNWICK_VERSION),
                  QDate::fromString(QStringLiteral(TARNWICK_VERSION_DATE), Qt::ISODate)),
      QString(),
      QStringLiteral("Made and maintained by the Tarnwick developers"),
      QStringLiteral("https://tarnwick.example/"),
  }.join(u'\n');
}

QString TMain::VersionLine(const QString& version, const QDate& date) {
  // Three runs of ASCII digits (\d without Unicode properties), each read as a decimal number.
  static const QRegularExpression kThreeNumbers(QStringLiteral(R"(\A(\d+)\.(\d+)\.(\d+)\z)"));
  const QRegularExpressionMatch match = kThreeNumbers.match(version);
  std::array<uint, 3> numbers{};
  bool ok = match.hasMatch();
  for (std::size_t k = 0; ok && k < numbers.size(); ++k) {
    numbers[k] = match.captured(static_cast<int>(k) + 1).toUInt(&ok, 10);
  }
  const QString number = ok ? QStringLiteral("%1.%2 | %3")
                                  .arg(numbers[0])
                                  .arg(numbers[1], 2, 10, QChar(u'0'))
                                  .arg(numbers[2])
                            : version;
  return QStringLiteral("Version: %1 (%2)")
      .arg(number, date.toString(QStringLiteral("dd.MM.yyyy")));
}

}  // namespace tarnwick
