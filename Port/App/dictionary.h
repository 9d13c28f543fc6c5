// Dictionary of setpoint numbers: the stable external number of every
// database entry that the configuration file, the event table, the engine
// bus's database commands and the gauge selections refer to.
#pragma once

#include <cstdio>

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

// The external number of a database entry.
typedef U16 DictionarySetpoint;

// One row of the dictionary.
typedef struct tag_DICTIONARYTABLE {
    DictionarySetpoint dsSetPoint; // the setpoint number
    U16 dbItem;                    // the DBINDEX of the entry
    const char* pcName;            // the entry's name (null for a few rows)
} tag_DICTIONARYTABLE;

inline constexpr U16 DICTIONARY_ROW_COUNT = 878;

// The rows, sorted by setpoint number.
extern const tag_DICTIONARYTABLE Dictionary_Table[DICTIONARY_ROW_COUNT];

// Row index of the first row with that setpoint, or 0xFFFF.
U16 u16FindDictionaryEntry(U16 u16IndexToFind);

// DBINDEX of the first row with that setpoint, or DBMAXITEMS.
DBINDEX eDBIndexFindDictionaryEntry(U16 u16IndexToFind);

// Name of the first row with that setpoint (null for rows without a name),
// or "h_Dictionary_Debug_pcName error" when no row has it.
const char* h_Dictionary_Debug_pcName(U16 u16IndexToFind);

// Writes one setting line "0,23,<setpoint>,<value>" (hexadecimal) for every
// row whose entry is a persisted setting and currently valid, in table order.
// FALSE for a null file or when writing fails, else TRUE.
BOOL h_Dictionary_bExportToOpenedFile(FILE* ptrExportCSV);
