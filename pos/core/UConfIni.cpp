/*
 * Reads and writes CONF.INI keys through TDM's INI functions, taking section, name and default
 * from a Chave.
 */
#include "UConfIni.h"

#include "UCaminhos.h"
#include "UDM.h"

namespace ConfIni {

QString Caminho() {
    return velk::PastaPrograma() + QString::fromLatin1(Arquivo);
}

QString Le(const Chave& chave) {
    // A key left blank counts as missing, so an empty SKIN reads as "padrao".
    const QString v =
        TDM::LeIni(Caminho(), QString::fromLatin1(chave.secao), QString::fromLatin1(chave.nome));
    return v.isEmpty() ? QString::fromLatin1(chave.padrao) : v;
}

void Grava(const Chave& chave, const QString& valor) {
    TDM::GravaIni(Caminho(), QString::fromLatin1(chave.secao), QString::fromLatin1(chave.nome),
                  valor);
}

} // namespace ConfIni
