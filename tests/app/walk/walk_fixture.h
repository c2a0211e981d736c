// The fixture of the walk over the windows: the telephone with its lists window and call
// planner, started through the hidden main form against the daemon and the simulated
// network, in one language, with the data a user has (phone-book entries on speed-dial
// keys, calls in the journal, a planned call). One test walks one window in one language;
// the display scale is the test program's (CMakeLists.txt runs the walk again at 150 %).
#pragma once

#include <QLocale>

#include "foundation/records/call_log_records.h"
#include "tests/app/planner/planner_fixture.h"
#include "tests/app/walk/window_walk.h"

namespace korvane::test {

// The network of the walk: every supplementary service a window offers a control for.
inline const std::string kWalkNetwork = [] {
    std::string network = kNetwork;
    const std::string services = "services = hold ect 3pty mwi";
    network.replace(network.find(services), services.size(),
                    "services = hold tp ect 3pty cf cd ccbs ccnr mwi");
    return network;
}();

class WindowWalk : public CallPlannerTest {
    // The walkers of the windows drive the fixture's telephone.
    friend class TelephoneWalker;

  protected:
    WindowWalk() : CallPlannerTest(kWalkNetwork.c_str()) {}
    ~WindowWalk() override { QLocale::setDefault(QLocale::system()); }

    // Starts the telephone in `language` with the user's data.
    void startIn(walk::TextLanguage language,
                 const std::function<void(TEZRegistry&)>& settings = {}) {
        walk::ViewerLog();  // the help looks for its viewer once, at the start
        language_ = language;
        // The user's locale goes with the language (and is there before it, as at a start).
        const bool english = language == walk::TextLanguage::English;
        QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                    : QLocale(QLocale::German, QLocale::Germany));
        startPlanner(settings);
        localize.SetLanguage(english ? "English" : "Default");
        fillUserData();
        pump([] { return false; }, 50);  // the windows follow the tables' notices
    }
    walk::Scene scene(const std::string& window, const std::string& state) const {
        return walk::Scene{window, state, language_};
    }
    bool english() const { return language_ == walk::TextLanguage::English; }

    // Phone-book entries (speed-dial keys on each bank, a few keys free), journal entries
    // and a planned call. Names in ASCII: a name is the user's, in no language.
    void fillUserData() {
        // The speed-dial keys call a party that refuses: each click is a whole call at once.
        const std::tuple<const char*, const char*, int, int> people[] = {
            {"Anna Berg", "400", 1, 0},
            {"Jens Albrecht", "400", 2, 0},
            {"Praxis Lange", "400", 3, 0},
            {"Werkstatt Kraus", "400", 4, 0},
            {"Kita Sonnenschein", "400", 0, 1},
            {"Hausverwaltung", "400", 5, 2},
            {"Thomas Maier", "0711 5566778", 0, 0},
        };
        for (const auto& [name, number, key, bank] : people) {
            TJTelefonbuchData& entry = addEntry(name, number);
            entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
            entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
        }
        daemon->Telephony().PhoneBook().PostCurrent();
        TJISDNCallLogTable& journal = daemon->CallLog();
        TDateTime time = EncodeDateTime(2024, 3, 11, 9, 14);
        for (const auto& [number, name, direction, seconds] :
             {std::tuple{"0301234567", "Anna Berg", 1, 754},
              {"03320377810", "", 0, 61},
              {"02219876543", "", 0, 0}}) {
            TCapiPartyNumber own;
            own.Digits = "5551";
            TCapiPartyNumber party;
            party.Digits = number;
            journal.AddCall(own, party, time, {}, 0x3490, name, "",
                            static_cast<std::uint8_t>(direction), seconds, seconds, 0, "", false);
            time += 0.137;
        }
        plan("Angebot", "Anna Berg", "400", 0.5, false, "Rueckruf");
    }

    // Hides the lists window and the planner, as they were before an activation showed them.
    void hideOtherWindows() {
        for (QWidget* other : otherWindows()) {
            if (other->isVisible()) {
                other->hide();
            }
        }
    }
    std::vector<QWidget*> otherWindows() const {
        return {hidden->ListsForm(), hidden->CallPlannerForm(), window};
    }

    walk::TextLanguage language_ = walk::TextLanguage::German;
};

}  // namespace korvane::test
