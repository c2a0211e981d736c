// TImageList: a list of images of one size that controls show by index (tab images,
// tray icons). Controls keep a guarded reference, so a list that is freed first is seen
// as none.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

namespace korvane {

class TImageList : public QObject {
  public:
    explicit TImageList(QObject* owner = nullptr) : QObject(owner) {}

    int Count() const { return static_cast<int>(images_.size()); }
    int Add(const QPixmap& image) {
        images_.append(image);
        return Count() - 1;
    }
    void Clear() { images_.clear(); }
    // The image at `index`; a null pixmap outside the list.
    QPixmap Image(int index) const {
        return index >= 0 && index < Count() ? images_.at(index) : QPixmap();
    }
    QIcon Icon(int index) const { return QIcon(Image(index)); }

  private:
    QList<QPixmap> images_;
};

}  // namespace korvane
