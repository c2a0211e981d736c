// File drop targets: TDropTarget makes a control accept drops (Qt's drag and drop, through
// an event filter on the control), chooses the drop effect from the keys held and the
// allowed drag types, and reports entering, moving, leaving and dropping through events.
// TDropFileTarget accepts dropped files (file URLs of "text/uri-list") and keeps their
// names in Files.
//
// Dropped data is read with bounds: at most kMaxDropListBytes of the list and
// kMaxDroppedFiles names; names that are not local files (other schemes, other hosts,
// relative paths) are left out. A drop that leaves no name has the effect none.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QDropEvent;

namespace korvane {

// Key-state bits and drop effects as the events report them.
inline constexpr int MK_LBUTTON = 0x0001;
inline constexpr int MK_RBUTTON = 0x0002;
inline constexpr int MK_SHIFT = 0x0004;
inline constexpr int MK_CONTROL = 0x0008;
inline constexpr int MK_MBUTTON = 0x0010;
inline constexpr int DROPEFFECT_NONE = 0;
inline constexpr int DROPEFFECT_COPY = 1;
inline constexpr int DROPEFFECT_MOVE = 2;
inline constexpr int DROPEFFECT_LINK = 4;

enum class TDragType { dtCopy, dtMove, dtLink };

// A set of drag types.
struct TDragTypes {
    bool Copy = true;
    bool Move = true;
    bool Link = true;
};

class TDropTarget : public QObject {
  public:
    using TPointEvent = std::function<void(TDropTarget* sender, QPoint pt)>;
    using TNotifyEvent = std::function<void(TDropTarget* sender)>;
    using TDropEvent = std::function<void(TDropTarget* sender, TDragType dragType, QPoint point)>;
    using TGetDropEffectEvent =
        std::function<void(TDropTarget* sender, int grfKeyState, int& dwEffect)>;

    explicit TDropTarget(QObject* owner = nullptr);
    // Unregisters first.
    ~TDropTarget() override;

    // Makes `control` accept drops through this target; throws std::runtime_error
    // "Failed to Register <name>" when there is no control or it has a target already.
    void Register(QWidget* control);
    // Throws "Failed to Unregister <name>" when no control is registered.
    void Unregister();
    QWidget* Control() const { return control_; }

    // The drop-target operations; the event filter calls them with the Qt events' values.
    // Each returns the drop effect (DROPEFFECT_NONE refuses).
    int DragEnter(const QMimeData* data, int keyState, QPoint pt);
    int DragOver(int keyState, QPoint pt);
    void DragLeave();
    int Drop(const QMimeData* data, int keyState, QPoint pt);

    // Key state -> drop effect (see the .cpp), then OnGetDropEffect may change it.
    virtual int GetValidDropEffect(int keyState);

    TDragTypes Dragtypes;
    bool GetDataOnEnter = false;
    TPointEvent OnEnter;
    TPointEvent OnDragOver;
    TNotifyEvent OnLeave;
    TDropEvent OnDrop;
    TGetDropEffectEvent OnGetDropEffect;

  protected:
    // The data of the drag in progress (nullptr between drags).
    const QMimeData* Data() const { return data_; }
    virtual bool DoGetData() = 0;
    virtual void ClearData() = 0;
    virtual bool HasValidFormats() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Detach();
    // One drag event of the control, answered with its effect.
    void HandleDragEvent(QEvent& event);

    QPointer<QWidget> control_;
    const QMimeData* data_ = nullptr;
};

inline constexpr std::size_t kMaxDropListBytes = 1024 * 1024;
inline constexpr std::size_t kMaxDroppedFiles = 4096;

// The local file paths of a "text/uri-list" (RFC 2483 lines; "#" lines are comments), in
// the file system's encoding. Reads at most kMaxDropListBytes and keeps at most
// kMaxDroppedFiles names; other URLs are left out.
std::vector<std::string> ReadDroppedFileNames(std::string_view uriList);

class TDropFileTarget : public TDropTarget {
  public:
    explicit TDropFileTarget(QObject* owner = nullptr) : TDropTarget(owner) {}

    // The names of the dropped files.
    const std::vector<std::string>& Files() const { return files_; }

  protected:
    bool DoGetData() override;
    void ClearData() override { files_.clear(); }
    bool HasValidFormats() const override;

  private:
    std::vector<std::string> files_;
};

}  // namespace korvane
