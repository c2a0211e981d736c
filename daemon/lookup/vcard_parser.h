// vCard files (versions 2.1, 3.0 and 4.0) read into contact items: data in, data out.
//
// What is read of a card:
//  - names: N (family and given name), ORG (the company), X-EVOLUTION-FILE-AS (the name the
//    contact is filed as); a card whose N holds no name is filed under its FN;
//  - telephone numbers: TEL by its types: HOME (a second one is "Home 2"), WORK (a second
//    one is "Business 2"), CELL, CAR, ISDN, X-EVOLUTION-ASSISTANT, X-EVOLUTION-COMPANY,
//    PREF without any of these, and any other voice number as "Other"; a number whose place
//    is taken goes to "Other" when that is free. FAX and PAGER numbers are not read.
// Texts are converted to Windows-1252 (UTF-8 unless a CHARSET says otherwise; bytes that
// are not UTF-8 are taken as Windows-1252); QUOTED-PRINTABLE values, folded lines and the
// backslash escapes are decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/lookup/contact_source.h"

namespace korvane {

// One card of a file: its contact, or why it could not be read.
struct TVCardEntry {
    bool Valid = false;
    TContactItem Contact;
    std::string Error;  // with the line the card starts on
};

// Every card of a file in file order. A card without END:VCARD, or with a line that is not
// a property, is an invalid entry; text outside the cards is ignored, but a non-empty file
// without any card gives one invalid entry.
std::vector<TVCardEntry> ParseVCards(std::string_view data);

}  // namespace korvane
