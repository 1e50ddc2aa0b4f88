/*
 * Finds the version section of a 64-bit ELF file by walking its section headers and comparing
 * names, then returns its text if it has the four-number form. A failed read or a malformed header
 * gives an empty text.
 */
#include "UVersao.h"

#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <elf.h>

namespace velk {

namespace {

template <typename T> bool leEm(QFile& f, qint64 pos, T& destino) {
    return f.seek(pos) && f.read(reinterpret_cast<char*>(&destino), sizeof(T)) == sizeof(T);
}

} // namespace

QString LeVersaoExecutavel(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr cab;
    if (!leEm(f, 0, cab) || std::memcmp(cab.e_ident, ELFMAG, SELFMAG) != 0 ||
        cab.e_ident[EI_CLASS] != ELFCLASS64 || cab.e_shentsize != sizeof(Elf64_Shdr) ||
        cab.e_shstrndx >= cab.e_shnum)
        return {};
    // This header locates the table of section names, into which each sh_name is an offset.
    Elf64_Shdr nomes;
    if (!leEm(f, cab.e_shoff + qint64(cab.e_shstrndx) * sizeof(Elf64_Shdr), nomes))
        return {};
    const QByteArray procurado = VELK_SECAO_VERSAO;
    for (int i = 0; i < cab.e_shnum; ++i) {
        Elf64_Shdr sec;
        if (!leEm(f, cab.e_shoff + qint64(i) * sizeof(Elf64_Shdr), sec))
            return {};
        if (!f.seek(nomes.sh_offset + sec.sh_name))
            return {};
        // One byte more than the name is read so the terminator is compared too; a longer name
        // that begins alike does not match.
        const QByteArray nome = f.read(procurado.size() + 1);
        if (nome != procurado + '\0')
            continue;
        if (sec.sh_size == 0 || sec.sh_size > 64 || !f.seek(sec.sh_offset))
            return {};
        const QByteArray dados = f.read(sec.sh_size);
        const QString texto =
            QString::fromLatin1(dados.constData(), qstrnlen(dados.constData(), dados.size()));
        static const QRegularExpression forma(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
        return forma.match(texto).hasMatch() ? texto : QString();
    }
    return {};
}

} // namespace velk
