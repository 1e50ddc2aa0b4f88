#pragma once
// Main data module of the point of sale.
#include <QString>

class TDM {
public:
    // Reads key `sVariavel` of section `sSecao` of the INI file; empty when missing.
    // Usable before the data module exists.
    static QString LeIni(const QString& sArqIni, const QString& sSecao, const QString& sVariavel);
    // Writes into section `sSecao` the key given third with the value given
    // fourth (callers pass file, section, key, value). Throws when the file
    // cannot be written.
    static void GravaIni(const QString& sArqIni, const QString& sSecao, const QString& sValor,
                         const QString& sVariavel);
};
