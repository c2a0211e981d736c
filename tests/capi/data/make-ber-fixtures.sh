#!/usr/bin/env bash
# Makes the BER fixtures of the ROSE/ASN.1 tests with openssl's ASN.1 generator, so that
# their bytes come from a coder we did not write. The indefinite-length fixture cannot be
# made by the generator (it writes DER only); its bytes are written out below and checked
# by `openssl asn1parse` in the tests like the others.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() {  # gen NAME: reads the generator configuration from stdin, writes NAME.ber
    cat >"$work/$1.cnf"
    openssl asn1parse -genconf "$work/$1.cnf" -out "$1.ber" -noout
}

# AOC-E charging units (ETS 300 182): invoke of operation 36 (aOCEChargingUnit) whose
# argument, AOCEChargingUnitInfo, holds the specific charging units: two recorded units
# entries (5 and 300) and billing id 0 (normalCharging).
gen aoce_units <<'CNF'
asn1 = IMPLICIT:1C,SEQUENCE:invoke
[invoke]
invokeId = INTEGER:5
operation = INTEGER:36
argument = SEQUENCE:info
[info]
specific = SEQUENCE:units
[units]
list = IMPLICIT:1C,SEQUENCE:list
billing = IMPLICIT:2C,INTEGER:0
[list]
r1 = SEQUENCE:r1
r2 = SEQUENCE:r2
[r1]
n = INTEGER:5
[r2]
n = INTEGER:300
CNF

# AOC-E free of charge: AOCEChargingUnitInfo holds freeOfCharge, [1] IMPLICIT NULL.
gen aoce_free <<'CNF'
asn1 = IMPLICIT:1C,SEQUENCE:invoke
[invoke]
invokeId = INTEGER:-2
operation = INTEGER:36
argument = SEQUENCE:info
[info]
free = IMPLICIT:1,NULL
CNF

# AOC-E in a currency (ETS 300 182): invoke of operation 35 (aOCECurrency) whose argument,
# AOCECurrencyInfo, holds the specific currency: 1.50 EUR (amount 150 with multiplier 1,
# one hundredth) and billing id 5 (callForwardingNoReply).
gen aoce_currency <<'CNF'
asn1 = IMPLICIT:1C,SEQUENCE:invoke
[invoke]
invokeId = INTEGER:7
operation = INTEGER:35
argument = SEQUENCE:info
[info]
specific = SEQUENCE:currency
[currency]
recorded = IMPLICIT:1C,SEQUENCE:recorded
billing = IMPLICIT:2C,INTEGER:5
[recorded]
name = IMPLICIT:1C,IA5STRING:EUR
amount = IMPLICIT:2C,SEQUENCE:amount
[amount]
value = IMPLICIT:1C,INTEGER:150
multiplier = IMPLICIT:2C,ENUMERATED:1
CNF

# A Q.932 Address: publicPartyNumber (type 1, international) with its digits.
gen address_public <<'CNF'
asn1 = SEQUENCE:address
[address]
party = IMPLICIT:1C,SEQUENCE:public
[public]
type = ENUMERATED:1
digits = NUMERICSTRING:4930123456
CNF

# A Q.932 Address: unknownPartyNumber ([0] IMPLICIT NumberDigits), 30 digits long.
gen address_unknown <<'CNF'
asn1 = SEQUENCE:address
[address]
party = IMPLICIT:0,NUMERICSTRING:123456789012345678901234567890
CNF

# ROSE reject of an invoke: problem [1] 1 (unrecognizedOperation); and a return error.
gen rose_reject <<'CNF'
asn1 = IMPLICIT:4C,SEQUENCE:reject
[reject]
invokeId = INTEGER:7
problem = IMPLICIT:1,INTEGER:1
CNF
gen rose_error <<'CNF'
asn1 = IMPLICIT:3C,SEQUENCE:error
[error]
invokeId = INTEGER:128
errorValue = INTEGER:43
CNF

# A contents length in the long form (0x82 0x01 0x2C) and a high tag number (200).
gen long_octets <<'CNF'
asn1 = SEQUENCE:outer
[outer]
tagged = IMPLICIT:200C,SEQUENCE:inner
[inner]
octets = FORMAT:HEX,OCTETSTRING:000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B
CNF

# Nested indefinite lengths: [1] { INTEGER 5, SEQUENCE { OCTET STRING 00 00, NULL } } with
# both constructed elements in the indefinite form. The octet string holds a zero pair
# that is no end-of-contents.
printf '\xa1\x80\x02\x01\x05\x30\x80\x04\x02\x00\x00\x05\x00\x00\x00\x00\x00' >nested_indefinite.ber
