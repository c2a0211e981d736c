// The gallery's phone-book page: a virtual data-bound list over a generated phone book of a
// chosen size, with the filter box the lists window has above it.
#pragma once

#include <QWidget>
#include <memory>

namespace korvane {
class TJTelefonbuchTable;
class TJDbDFSListView;
}  // namespace korvane

namespace korvane::gallery {

class PhoneBookPage : public QWidget {
  public:
    // `entries` plausible entries, the same for every run.
    explicit PhoneBookPage(int entries, QWidget* parent = nullptr);
    ~PhoneBookPage() override;

    TJDbDFSListView& List() { return *list_; }

  private:
    std::unique_ptr<TJTelefonbuchTable> book_;
    TJDbDFSListView* list_;
};

}  // namespace korvane::gallery
