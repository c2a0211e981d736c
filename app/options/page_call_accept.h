// The "Rufannahme" page (TSCallAccept): which incoming calls the telephone takes (all, none,
// or only those to the listed own numbers) and the callers it always rejects. Both lists are
// edited in place; their changes reach the tables at once.
#pragma once

#include "app/options/options_page.h"
#include "controls/listviews/jdb_list_view.h"

namespace korvane {

class TSCallAccept : public TOptionsPage {
  public:
    TSCallAccept(TOptionsContext& context, QWidget* parent);

    void Load();
    // The accept type.
    void Apply();
    // "Neu" and "Löschen" and the list of own numbers only while "listed" is chosen.
    void RBAcceptClick();
    // Appends an empty number to the list's table and starts editing it.
    void NewNumber(TJDBListView* list);
    void DeleteNumbers(TJDBListView* list);
    // Purges the records deleted meanwhile (at the dialog's end).
    void PackTables();

    QRadioButton* RBAcceptAll = nullptr;
    QRadioButton* RBAcceptNone = nullptr;
    QRadioButton* RBAcceptListed = nullptr;
    TJDBListView* JLVAcceptMsn = nullptr;
    QPushButton* BtnDbMsnNeu = nullptr;
    QPushButton* BtnDbMsnDelete = nullptr;
    TJDBListView* JLVRejectNumber = nullptr;
    QPushButton* BtnTlnNeu = nullptr;
    QPushButton* BtnTlnDelete = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    TJDBListView* numberList(QWidget* parent, const char* name, const char* table);
    // A caption edit ended: the text, without blanks around it, becomes the number.
    void JLVEdited(TJDBListView& list, int item, QString& text);
};

}  // namespace korvane
