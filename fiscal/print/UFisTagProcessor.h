#pragma once
// A generic text-tag engine: "<tag>" single tags and "<tag>content</tag>"
// blocks, each replaced by what its handler says. Tags are registered with a
// help text; lookup is by lower-cased name and the first registration wins.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct TFisTag {
    QByteArray Nome;
    QString Ajuda;
    bool EhBloco = false;
};

class TFisTagProcessor {
public:
    void AddTags(const QByteArray& nome, const QString& ajuda, bool ehBloco);
    const TFisTag* FindTag(const QByteArray& nome) const;
    const QList<TFisTag>& Tags() const { return m_tags; }

    bool TraduzirTags = true;
    bool IgnorarTags = false;
    std::function<QByteArray(const QByteArray& tag)> OnTraduzirTag;
    std::function<QByteArray(const QByteArray& tag, const QByteArray& conteudo)> OnTraduzirTagBloco;
    // Each top-level piece of the output (plain text and translations).
    std::function<void(const QByteArray& bloco)> OnAdicionarBloco;

    QByteArray DecodificarTagsFormatacao(const QByteArray& texto) const;

private:
    QByteArray decodifica(const QByteArray& texto, bool topo) const;
    QList<TFisTag> m_tags;
};
