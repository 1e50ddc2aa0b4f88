/*
 * Text is scanned from left to right; plain text passes through and a registered tag is replaced
 * by its handler's bytes, or by nothing when no handler is set. A block's content goes through
 * decodifica again, so inner tags are translated before the outer handler sees them. With
 * IgnorarTags set, single tags vanish and blocks leave their content as written.
 */
#include "UFisTagProcessor.h"

void TFisTagProcessor::AddTags(const QByteArray& nome, const QString& ajuda, bool ehBloco) {
    // Stored in the form the scanner looks up: "Negrito" becomes "<negrito>".
    QByteArray n = nome.toLower();
    if (!n.startsWith('<'))
        n.prepend('<');
    if (!n.endsWith('>'))
        n.append('>');
    m_tags.append({n, ajuda, ehBloco});
}

const TFisTag* TFisTagProcessor::FindTag(const QByteArray& nome) const {
    for (const TFisTag& t : m_tags)
        if (t.Nome == nome)
            return &t;
    return nullptr;
}

QByteArray TFisTagProcessor::DecodificarTagsFormatacao(const QByteArray& texto) const {
    if (!TraduzirTags)
        return texto;
    return decodifica(texto, true);
}

QByteArray TFisTagProcessor::decodifica(const QByteArray& texto, bool topo) const {
    QByteArray saida;
    // Nested calls pass topo as false, so their bytes reach OnAdicionarBloco once, inside the
    // translated outer block.
    auto emite = [&](const QByteArray& parte) {
        saida += parte;
        if (topo && OnAdicionarBloco && !parte.isEmpty())
            OnAdicionarBloco(parte);
    };
    // Lower-casing keeps the byte count, so a position found here is valid in texto too.
    const QByteArray minusculo = texto.toLower();
    qsizetype pos = 0;
    const qsizetype n = texto.size();
    while (pos < n) {
        const qsizetype abre = texto.indexOf('<', pos);
        const qsizetype fecha = abre < 0 ? -1 : texto.indexOf('>', abre);
        if (fecha < 0) {
            emite(texto.mid(pos));
            break;
        }
        // An earlier "<" without its ">" is plain text.
        const qsizetype inicio = texto.lastIndexOf('<', fecha);
        if (inicio > pos)
            emite(texto.mid(pos, inicio - pos));
        const QByteArray tag = minusculo.mid(inicio, fecha - inicio + 1);
        pos = fecha + 1;
        const TFisTag* registrada = FindTag(tag);
        if (!registrada) {
            emite(tag);
            continue;
        }
        if (!registrada->EhBloco) {
            emite(IgnorarTags || !OnTraduzirTag ? QByteArray() : OnTraduzirTag(tag));
            continue;
        }
        const QByteArray fechamento = "</" + tag.mid(1);
        // The first closing tag ends the block: in "<n>a</n>" pos is 3, fim 4, the content "a",
        // and scanning resumes at 8.
        const qsizetype fim = minusculo.indexOf(fechamento, pos);
        if (fim < 0)
            continue; // the opening tag alone yields nothing
        const QByteArray conteudo = texto.mid(pos, fim - pos);
        pos = fim + fechamento.size();
        if (IgnorarTags || tag == "<ignorar_tags>")
            emite(conteudo);
        else
            emite(OnTraduzirTagBloco ? OnTraduzirTagBloco(tag, decodifica(conteudo, false))
                                     : QByteArray());
    }
    return saida;
}
