#include "UDM.h"

#include "UCaminhos.h"
#include "UIniFile.h"

#include <stdexcept>

QString TDM::LeIni(const QString& sArqIni, const QString& sSecao, const QString& sVariavel) {
    return velk::TIniFile(velk::MapeiaCaminho(sArqIni)).ReadString(sSecao, sVariavel, QString());
}

void TDM::GravaIni(const QString& sArqIni, const QString& sSecao, const QString& sValor,
                   const QString& sVariavel) {
    velk::TIniFile ini(velk::MapeiaCaminho(sArqIni));
    QString erro;
    if (!ini.WriteString(sSecao, sValor, sVariavel, &erro))
        throw std::runtime_error(
            QStringLiteral("Erro ao gravar %1: %2").arg(ini.FileName(), erro).toStdString());
}
