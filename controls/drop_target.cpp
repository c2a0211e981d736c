/*
 * Lets a control accept drops by filtering its Qt drag events. Register installs the filter;
 * eventFilter passes the four drag events to HandleDragEvent, which calls DragEnter, DragOver,
 * DragLeave or Drop and answers Qt with the effect they return. The effect comes from the keys and
 * the permitted drag types, while derived classes decide which formats they take and read the
 * data. TDropFileTarget does so for lists of files. The drag data is only borrowed: data_ is set
 * on enter and drop and is null again once the drag leaves or ends.
 */
#include "controls/drop_target.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <stdexcept>

#include "controls/qt_text.h"
#include "controls/trace_exception.h"

namespace korvane {

namespace {

constexpr const char* kUriListType = "text/uri-list";
// The control's property that names its registered target, so that a second one is refused.
constexpr const char* kTargetProperty = "korvaneDropTarget";

// Accepts null because the error texts of Register and Unregister are also built when there is no
// control.
std::string controlName(const QWidget* control) {
    return control == nullptr ? std::string("(no control)") : fromQString(control->objectName());
}

int keyStateOf(const QDropEvent& event) {
    int state = 0;
    const Qt::KeyboardModifiers keys = event.modifiers();
    const Qt::MouseButtons buttons = event.buttons();
    state |= (keys & Qt::ShiftModifier) ? MK_SHIFT : 0;
    state |= (keys & Qt::ControlModifier) ? MK_CONTROL : 0;
    state |= (buttons & Qt::LeftButton) ? MK_LBUTTON : 0;
    state |= (buttons & Qt::RightButton) ? MK_RBUTTON : 0;
    state |= (buttons & Qt::MiddleButton) ? MK_MBUTTON : 0;
    return state;
}

// Expects a single effect; a combination of flags matches no case and refuses the drag.
Qt::DropAction actionOf(int effect) {
    switch (effect) {
        case DROPEFFECT_COPY:
            return Qt::CopyAction;
        case DROPEFFECT_MOVE:
            return Qt::MoveAction;
        case DROPEFFECT_LINK:
            return Qt::LinkAction;
        default:
            return Qt::IgnoreAction;
    }
}

// Accepts the event with the effect's action, or refuses it.
void answer(QDropEvent& event, int effect) {
    const Qt::DropAction action = actionOf(effect);
    if (action == Qt::IgnoreAction) {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
        return;
    }
    event.setDropAction(action);
    event.accept();
}

// One URL of the list as a local absolute path, or "".
std::string localPath(QByteArrayView line) {
    // Strict parsing rejects malformed URLs, and a line without the file scheme is no local file.
    const QUrl url = QUrl::fromEncoded(line.toByteArray(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0) {
        return {};
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) {
        return {};  // a file of another computer
    }
    // Decoding comes before the checks, so they see the real characters: /a%20b becomes "/a b",
    // and an encoded null character, which would end the name early in system calls, is refused.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith('/') || path.contains(QChar(0))) {
        return {};
    }
    const QByteArray name = QFile::encodeName(path);
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

}  // namespace

TDropTarget::TDropTarget(QObject* owner) : QObject(owner) {}

TDropTarget::~TDropTarget() {
    // The derived part is gone by now: leave the control without touching the data.
    if (control_) {
        Detach();
    }
}

// A control that already has a target is refused, even when that target is this one. The check
// comes before the old control is released, so a refused call leaves the present registration as
// it was.
void TDropTarget::Register(QWidget* control) {
    if (control == nullptr || control->property(kTargetProperty).isValid()) {
        throw std::runtime_error("Failed to Register " + controlName(control));
    }
    if (control_) {
        Unregister();
    }
    control_ = control;
    control->setProperty(kTargetProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

void TDropTarget::Unregister() {
    if (!control_) {
        throw std::runtime_error("Failed to Unregister " + controlName(control_));
    }
    Detach();
    ClearData();
}

// Needs a control; both callers check for one. Setting an invalid QVariant removes the property,
// which lets the control be registered again.
void TDropTarget::Detach() {
    control_->removeEventFilter(this);
    control_->setAcceptDrops(false);
    control_->setProperty(kTargetProperty, QVariant());
    control_ = nullptr;
    data_ = nullptr;
}

// Shift with Control asks for a link, Shift alone for a move; otherwise the first permitted of
// copy, move and link is taken. With copy and move permitted, Shift gives a move, while Shift with
// Control falls back to copy. OnGetDropEffect runs last, after this choice.
int TDropTarget::GetValidDropEffect(int keyState) {
    const bool shift = (keyState & MK_SHIFT) != 0;
    const bool control = (keyState & MK_CONTROL) != 0;
    int effect = DROPEFFECT_NONE;
    if (shift && control && Dragtypes.Link) {
        effect = DROPEFFECT_LINK;
    } else if (shift && !control && Dragtypes.Move) {
        effect = DROPEFFECT_MOVE;
    } else if (Dragtypes.Copy) {
        effect = DROPEFFECT_COPY;
    } else if (Dragtypes.Move) {
        effect = DROPEFFECT_MOVE;
    } else if (Dragtypes.Link) {
        effect = DROPEFFECT_LINK;
    }
    if (OnGetDropEffect) {
        OnGetDropEffect(this, keyState, effect);
    }
    return effect;
}

int TDropTarget::DragEnter(const QMimeData* data, int keyState, QPoint pt) {
    ClearData();
    data_ = data;
    int effect = GetValidDropEffect(keyState);
    // Data of an unsuitable format is forgotten at once, and OnEnter is not called for it. A
    // failed read below still calls OnEnter but returns no effect.
    if (data_ == nullptr || !HasValidFormats()) {
        data_ = nullptr;
        return DROPEFFECT_NONE;
    }
    if (GetDataOnEnter && !DoGetData()) {
        effect = DROPEFFECT_NONE;
    }
    if (OnEnter) {
        OnEnter(this, pt);
    }
    return effect;
}

int TDropTarget::DragOver(int keyState, QPoint pt) {
    // Worked out anew on each move, so pressing or releasing Shift during the drag changes the
    // answer.
    const int effect = GetValidDropEffect(keyState);
    if (OnDragOver) {
        OnDragOver(this, pt);
    }
    return effect;
}

void TDropTarget::DragLeave() {
    ClearData();
    data_ = nullptr;
    if (OnLeave) {
        OnLeave(this);
    }
}

int TDropTarget::Drop(const QMimeData* data, int keyState, QPoint pt) {
    data_ = data;
    int effect = GetValidDropEffect(keyState);
    // With GetDataOnEnter the data was read when the drag entered and is not read again. Otherwise
    // this is the first read, and its failure cancels the drop before OnDrop.
    if (!GetDataOnEnter && (data_ == nullptr || !HasValidFormats() || !DoGetData())) {
        effect = DROPEFFECT_NONE;
    }
    if (OnDrop && effect != DROPEFFECT_NONE) {
        const TDragType type = effect == DROPEFFECT_MOVE   ? TDragType::dtMove
                               : effect == DROPEFFECT_LINK ? TDragType::dtLink
                                                           : TDragType::dtCopy;
        OnDrop(this, type, pt);
    }
    // Cleared only after OnDrop, so a handler must take what it needs during the call.
    ClearData();
    data_ = nullptr;
    return effect;
}

bool TDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop) {
        return false;
    }
    // The form's handlers run inside Qt's event delivery: one that throws refuses the drag,
    // is traced, and leaves the target ready for the next drag.
    try {
        HandleDragEvent(*event);
    } catch (...) {
        TraceCurrentException("drop target of " + controlName(control_));
        ClearData();
        data_ = nullptr;
        // A leave event is not a QDropEvent, so the cast in the other branch would be invalid for
        // it.
        if (type == QEvent::DragLeave) {
            event->accept();
        } else {
            answer(static_cast<QDropEvent&>(*event), DROPEFFECT_NONE);
        }
    }
    return true;
}

void TDropTarget::HandleDragEvent(QEvent& event) {
    switch (event.type()) {
        case QEvent::DragEnter: {
            auto& e = static_cast<QDragEnterEvent&>(event);
            // The handlers receive screen coordinates, not positions within the control.
            const QPoint pt = control_->mapToGlobal(e.position().toPoint());
            answer(e, DragEnter(e.mimeData(), keyStateOf(e), pt));
            break;
        }
        case QEvent::DragMove: {
            auto& e = static_cast<QDragMoveEvent&>(event);
            const QPoint pt = control_->mapToGlobal(e.position().toPoint());
            answer(e, DragOver(keyStateOf(e), pt));
            break;
        }
        case QEvent::DragLeave:
            DragLeave();
            event.accept();
            break;
        // eventFilter lets only four types through, so what remains here is the drop.
        default: {
            auto& e = static_cast<QDropEvent&>(event);
            const QPoint pt = control_->mapToGlobal(e.position().toPoint());
            answer(e, Drop(e.mimeData(), keyStateOf(e), pt));
            break;
        }
    }
}

// Reads a list of one URL per line, with or without a carriage return, and skips lines that start
// with #. Both the bytes examined and the names returned are bounded; skipped lines do not count
// towards the number of names.
std::vector<std::string> ReadDroppedFileNames(std::string_view uriList) {
    std::vector<std::string> names;
    const std::string_view bounded = uriList.substr(0, kMaxDropListBytes);
    std::size_t at = 0;
    while (at < bounded.size() && names.size() < kMaxDroppedFiles) {
        std::size_t end = bounded.find('\n', at);
        const bool cut = end == std::string_view::npos;
        if (cut) {
            end = bounded.size();
        }
        std::string_view line = bounded.substr(at, end - at);
        at = end + 1;
        // A last line without a line feed is kept when the list is complete. Only when the byte
        // limit shortened the list may the line be a fragment, which could name a different file.
        if (cut && bounded.size() < uriList.size()) {
            break;  // a line cut by the bound is no name
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string name =
            localPath(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool TDropFileTarget::HasValidFormats() const {
    return Data() != nullptr && Data()->hasFormat(kUriListType);
}

bool TDropFileTarget::DoGetData() {
    // Emptied first, so a failed read leaves no names from an earlier drag.
    files_.clear();
    if (!HasValidFormats()) {
        return false;
    }
    // The byte array must stay in a variable, because the view passed on points into it.
    const QByteArray list = Data()->data(kUriListType);
    files_ = ReadDroppedFileNames(
        std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
    return !files_.empty();
}

}  // namespace korvane
