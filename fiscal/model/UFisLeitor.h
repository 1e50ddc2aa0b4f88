#pragma once
// Reads values out of an XML text by plain text search, without a parser: cuts
// a group out of the text (the n-th occurrence, at nested levels), then reads
// typed fields and attributes from the current group.
#include "UFisCampo.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

class QIODevice;

namespace velk {

class TLeitor {
public:
    QString Arquivo;               // the whole text being read
    QString Grupo;                 // the current group: fields and attributes are read from it
    bool FloatIsIntString = false; // decimal fields hold digits with implied decimals

    // The text of the file, lines joined with CR LF (one after the last line too).
    // A byte-order mark selects the encoding; without one the text is UTF-8 when
    // it is valid UTF-8, else the single-byte code page.
    bool CarregarArquivo(const QString& CaminhoArquivo);
    bool CarregarArquivo(QIODevice& Stream);

    // The `item`-th group `TagInicio` (from its start tag to the end of its end
    // tag) inside the group of level `nivel` - 1 (level 0 is Arquivo); stored at
    // level `nivel` and in Grupo. Empty when absent. `nivel` runs from 1 to 10.
    QString rExtrai(int nivel, const QString& TagInicio, const QString& TagFim = {}, int item = 1);
    // The content of element TAG in Grupo converted by its kind (tags are found
    // whatever their letter case); TAGparada names an element after which TAG is
    // not looked for.
    QVariant rCampo(TFisTipoCampo Tipo, const QString& TAG, const QString& TAGparada = {});
    QString rCampoCNPJCPF(const QString& TAGparada = {});
    // The value of an attribute in Grupo (searched again from `Tag` when that
    // occurs after the first find); "Reference URI=" style names are accepted.
    QString rAtributo(const QString& Atributo, const QString& Tag = {});

    // 1-based position of the last occurrence; 0 when none.
    static int PosLast(const QString& SubStr, const QString& S);

    void GroupStore();
    // Grupo becomes the last stored text (removed when ARemoveLast), or Arquivo
    // when none is stored.
    void GroupRestore(bool ARemoveLast = true);

private:
    // Where the last item of a level was found, so that reading items 1, 2,
    // 3... of one text goes on from there instead of from the start (an
    // answer with thousands of protocols stays linear in its size).
    struct TCursor {
        QString fonte; // shares the text searched: same data means same text
        QString fim;
        int item = 0;
        qsizetype posicao = 0; // just after the end tag of item - 1
    };
    std::array<TCursor, 11> FCursores;
    std::array<QString, 11> FNivel;
    QStringList FGruposSalvos;
};

} // namespace velk
