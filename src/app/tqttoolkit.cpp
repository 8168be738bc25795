// SPDX-License-Identifier: MIT
#include "tqttoolkit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "tdesktop.h"
#include "teventfeed.h"
#include "tgroupframe.h"
#include "tprogressbar.h"

namespace tarnwick {

namespace {

// Builds the program's window and gadgets as Qt widgets and hands them out as integer handles,
// which are the addresses of the objects. Calls made with a handle find the widget again through
// Object and As. In the other direction, Qt signals end in Post, which puts a TEvent into the
// queue set by SetEventQueue, and WaitForEvent runs Qt until that queue holds something. A window
// must exist before its gadgets, because Holder looks up the widget they are placed in. Text
// crosses the border as UTF-8, and message boxes, requesters and the exit go to the TDesktop.
QString Q(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero byte. Bytes that are
  // not valid UTF-8 become U+FFFD, which FileSystemName looks for.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

void SetWindowIconFromFile(QWidget* window, const QString& path, int index) {
  if (window == nullptr || index < 0) return;
  QImageReader reader(path);
  // Reading starts at image 0 anyway, so the jump is made only for later images; a format that
  // cannot jump still gives its first image.
  if (index != 0 && !reader.jumpToImage(index)) return;
  const QImage image = reader.read();
  if (image.isNull()) return;
  window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

TQtToolkit::TQtToolkit(TDesktop& desktop)
    : desktop_(desktop), feed_(std::make_unique<TEventFeed>(*this)) {
  TEventFeed* feed = feed_.get();
  // The feed is the context object of this connection, as of the others made here: deleting it
  // disconnects them all, so no lambda runs with a toolkit that is going away.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, feed,
                   [this](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) Post(kAppResume, nullptr, 0);
                     if (state == Qt::ApplicationInactive) Post(kAppSuspend, nullptr, 0);
                   });
}

// The order is spelled out because the members' own order is the reverse: windows_ is declared
// after feed_ and would be destroyed first, with the connections still live.
TQtToolkit::~TQtToolkit() {
  feed_.reset();  // no more events while the widgets go
  windows_.clear();
}

QObject* TQtToolkit::Object(TGadget gadget) {
  return reinterpret_cast<QObject*>(static_cast<std::uintptr_t>(gadget));
}

// The argument is converted to QObject* before its address is taken, so the number is that of the
// QObject part whatever the widget's class. Object relies on this when it casts straight back, and
// As then finds the real type. A handle is good only as long as its object lives.
TGadget TQtToolkit::Handle(const QObject* object) {
  return static_cast<TGadget>(reinterpret_cast<std::uintptr_t>(object));
}

void TQtToolkit::Post(std::int32_t id, const QObject* source, std::int32_t data) {
  // Without a queue the event is dropped, not kept for a queue set later.
  if (queue_ == nullptr) return;
  TEvent event;
  event.id = id;
  event.source = Handle(source);
  event.data = data;
  queue_->Post(event);
}

void TQtToolkit::SetApplicationTitle(std::string_view title) {
  QGuiApplication::setApplicationDisplayName(Q(title));
}

TSize TQtToolkit::WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the empty rectangle gives a work area of 0 by 0.
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  return {area.width(), area.height()};
}

void TQtToolkit::SetEventQueue(TEventQueue* queue) { queue_ = queue; }

void TQtToolkit::SetFileDrops(TFileDrops* drops) { drops_ = drops; }

std::string TQtToolkit::WorkingFolder() { return Utf8(QDir::currentPath()); }

// Returns at once when an event is already queued, or when there is no queue that could ever fill.
// Otherwise it sleeps in Qt between rounds; it loops because much of what Qt handles, such as
// painting, posts nothing to the queue.
void TQtToolkit::WaitForEvent() {
  if (queue_ == nullptr) return;
  while (queue_->Empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // This loop is no QEventLoop, so objects released with deleteLater go here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TQtToolkit::EndProgram(int status) { desktop_.EndProgram(status); }

TGadget TQtToolkit::NewWindow(std::string_view title, TRect frame) {
  // CustomizeWindowHint switches off the default decorations, so only those listed are asked for:
  // there is no minimize or maximize button.
  auto window = std::make_unique<QMainWindow>(
      nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setWindowTitle(Q(title));
  auto* client = new QWidget(window.get());
  client->setBackgroundRole(QPalette::Window);
  client->setAutoFillBackground(true);
  window->setCentralWidget(client);
  window->setAcceptDrops(true);
  // Until the window manager has told the size of its frame, the frame counts as nothing.
  window->setFixedSize(frame.width, frame.height);
  window->move(frame.x, frame.y);
  // Qt's window size leaves out the window manager's frame, while `frame` gives the outer size.
  // The feed is therefore told the outer size as well.
  feed_->KeepOuterFrame(window.get(), QSize(frame.width, frame.height));
  window->installEventFilter(feed_.get());
  // The vector may move its pointers when it grows, but the windows themselves stay where they
  // are, so handles given out earlier remain valid.
  windows_.push_back(std::move(window));
  return Handle(windows_.back().get());
}

void TQtToolkit::ShowWindow(TGadget window) {
  if (auto* widget = As<QMainWindow>(window)) widget->show();
}

void TQtToolkit::SetEmbeddedIcon(TGadget window) {
  SetWindowIconFromFile(As<QMainWindow>(window), QString::fromLatin1(kIconResource), 0);
}

TGadget TQtToolkit::NewMenu(TGadget window, std::string_view title, int tag) {
  QMenu* menu = As<QMainWindow>(window)->menuBar()->addMenu(Q(title));
  menu->menuAction()->setData(tag);
  return Handle(menu);
}

TGadget TQtToolkit::NewMenuItem(TGadget menu, std::string_view text, int tag) {
  QAction* item = As<QMenu>(menu)->addAction(Q(text));
  item->setData(tag);
  QObject::connect(item, &QAction::triggered, feed_.get(),
                   [this, item, tag] { Post(kMenuAction, item, tag); });
  return Handle(item);
}

void TQtToolkit::ShowMenuBar(TGadget window) {
  // QMainWindow's menu bar is attached from the start and drawn with the window.
  As<QMainWindow>(window)->menuBar()->show();
}

// Gadget positions count from the parent's client area, Qt's from the corner of the holding
// widget. In a window the two agree, as the central widget is the client area. Any other parent is
// taken to be a group frame, and `rect` itself is shifted: x = 10 becomes 10 + kGroupClientX.
// Callers must therefore call this before they use `rect`.
QWidget* TQtToolkit::Holder(TGadget parent, TRect& rect) const {
  if (auto* window = As<QMainWindow>(parent)) return window->centralWidget();
  rect.x += kGroupClientX;
  rect.y += kGroupClientY;
  return As<QWidget>(parent);
}

TGadget TQtToolkit::NewGroupFrame(TGadget parent, std::string_view caption, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* frame = caption.empty() ? new TGroupFrame(holder) : new TGroupFrame(Q(caption), holder);
  frame->setGeometry(rect.x, rect.y, rect.width, rect.height);
  return Handle(frame);
}

TGadget TQtToolkit::NewTextField(TGadget parent, std::string_view text, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* field = new QLineEdit(Q(text), holder);
  field->setGeometry(rect.x, rect.y, rect.width, rect.height);
  field->installEventFilter(feed_.get());
  // textEdited comes only for the user's typing, not for setText, so SetText raises no event.
  QObject::connect(field, &QLineEdit::textEdited, feed_.get(),
                   [this, field] { Post(kGadgetAction, field, 0); });
  return Handle(field);
}

TGadget TQtToolkit::NewButton(TGadget parent, std::string_view text, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* button = new QPushButton(Q(text), holder);
  button->setGeometry(rect.x, rect.y, rect.width, rect.height);
  button->setAutoDefault(false);
  button->installEventFilter(feed_.get());
  QObject::connect(button, &QPushButton::clicked, feed_.get(),
                   [this, button] { Post(kGadgetAction, button, 0); });
  return Handle(button);
}

TGadget TQtToolkit::NewLabel(TGadget parent, std::string_view text, TRect rect, int room) {
  QWidget* holder = Holder(parent, rect);
  auto* label = new QLabel(Q(text), holder);
  // QLabel would otherwise guess the format and could render text that looks like markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const int needed = label->fontMetrics().horizontalAdvance(label->text());
  // The label grows with its text from rect.width up to `room`. With a width of 60 and room for
  // 100, a text of 40 gives 60, one of 80 gives 80 and one of 130 gives 100. The inner max keeps
  // the upper bound from falling below the lower one, which std::clamp does not allow: room 0
  // simply leaves 60.
  const int width = std::clamp(needed, rect.width, std::max(rect.width, room));
  label->setGeometry(rect.x, rect.y, width, rect.height);
  return Handle(label);
}

TGadget TQtToolkit::NewSeparator(TGadget parent, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* separator = new QFrame(holder);
  // A square counts as upright. A line across is always 2 high, whatever height was asked for; an
  // upright one keeps its full rectangle.
  const bool across = rect.width > rect.height;
  separator->setFrameShape(across ? QFrame::HLine : QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator->setGeometry(rect.x, rect.y, rect.width, across ? 2 : rect.height);
  return Handle(separator);
}

TGadget TQtToolkit::NewDropDownList(TGadget parent, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* list = new QComboBox(holder);
  list->setEditable(false);
  QPalette white = list->palette();
  // The closed list is drawn in the button colour; giving that role the Base colour makes it look
  // like a text field.
  white.setColor(QPalette::Button, white.color(QPalette::Base));
  list->setPalette(white);
  list->setGeometry(rect.x, rect.y, rect.width, rect.height);
  // Only a different item chosen by the user raises kGadgetAction with the new index.
  // QComboBox::activated also comes for the item already shown, and currentIndexChanged also for
  // changes made by code; a change followed by an activation is the user's. An activation always
  // clears the change seen before it.
  auto changed = std::make_shared<bool>(false);
  // Both lambdas share the flag and keep it alive. With item 0 shown, picking item 2 sets it, and
  // the activation that follows posts 2 and clears it; picking 2 again brings an activation alone
  // and posts nothing.
  QObject::connect(list, &QComboBox::currentIndexChanged, feed_.get(),
                   [changed] { *changed = true; });
  QObject::connect(list, &QComboBox::activated, feed_.get(), [this, list, changed](int index) {
    if (*changed) Post(kGadgetAction, list, index);
    *changed = false;
  });
  return Handle(list);
}

void TQtToolkit::AddItem(TGadget list, std::string_view text) {
  As<QComboBox>(list)->addItem(Q(text));
}

TGadget TQtToolkit::NewProgressBar(TGadget parent, TRect rect) {
  QWidget* holder = Holder(parent, rect);
  auto* bar = new TProgressBar(holder);
  // With this range ShowProgress can pass its percentage on unchanged. It also keeps
  // TProgressBar's kUnknown (-1) outside the real values and is wide enough for LearnReach, which
  // gives up below 6 steps.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setGeometry(rect.x, rect.y, rect.width, rect.height);
  return Handle(bar);
}

std::string TQtToolkit::Text(TGadget field) { return Utf8(As<QLineEdit>(field)->text()); }

void TQtToolkit::SetText(TGadget field, std::string_view text) {
  As<QLineEdit>(field)->setText(Q(text));
}

// The index is -1 while nothing is selected.
int TQtToolkit::SelectedItem(TGadget list) { return As<QComboBox>(list)->currentIndex(); }

void TQtToolkit::SelectItem(TGadget list, int index) {
  // A change made here is not an activation, so it posts no event by itself.
  As<QComboBox>(list)->setCurrentIndex(index);
}

void TQtToolkit::ShowProgress(TGadget bar, int percent) {
  // ShowValue repaints before it returns, so the bar moves even while the program is busy and not
  // in WaitForEvent.
  if (auto* widget = As<TProgressBar>(bar)) widget->ShowValue(percent);
}

void TQtToolkit::SelectWhileShowing(TGadget field, std::string_view text) {
  feed_->SelectWhile(As<QLineEdit>(field), Q(text));
}

void TQtToolkit::SetAccessibleName(TGadget gadget, std::string_view name) {
  if (auto* widget = As<QWidget>(gadget)) widget->setAccessibleName(Q(name));
}

void TQtToolkit::SetLabelFor(TGadget label, TGadget gadget) {
  // A kNull `gadget` becomes a null buddy, which undoes an earlier link.
  if (auto* text = As<QLabel>(label)) text->setBuddy(As<QWidget>(gadget));
}

void TQtToolkit::ShowMessage(std::string_view text) {
  // Clicks, keys and closes that came while the program was busy (a conversion may take long)
  // still wait in the window system; nothing was handled meanwhile. Once the modal box is up they
  // would reach a blocked window and be dropped; handled now, while the window takes input, they
  // become events in the queue (several clicks on one button merge into one), and the program
  // carries them out after the box. sync() makes the round trip to the window system first, so
  // that everything sent before now is in.
  QGuiApplication::sync();
  desktop_.ShowMessage(Q(text));
}

std::string TQtToolkit::OpenFileName(std::string_view title, const TFileFilter& /*filter*/,
                                     std::string_view directory) {
  return Utf8(desktop_.OpenFileName(Q(title), Q(directory)));
}

std::string TQtToolkit::SaveFileName(std::string_view title, const TFileFilter& /*filter*/,
                                     std::string_view directory) {
  return Utf8(desktop_.SaveFileName(Q(title), Q(directory)));
}

std::optional<std::string> TQtToolkit::FileSystemName(std::string_view path) {
  const QString text = Q(path);
  if (text.contains(QChar::ReplacementCharacter)) return std::nullopt;
  const QByteArray bytes = QFile::encodeName(text);
  // Decoding the bytes again shows whether the encoding lost anything. If it turned "é" into "?",
  // the name would come back as "?", differ from `text` and be refused, instead of naming some
  // other file.
  if (QFile::decodeName(bytes) != text) return std::nullopt;
  return bytes.toStdString();
}

}  // namespace tarnwick
