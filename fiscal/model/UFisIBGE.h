#pragma once
// The IBGE table of municipalities and states. The table ships with the program;
// a cache file, when present, takes its place (same layout as the shipped one).
#include <QList>
#include <QString>
#include <mutex>

namespace velk {

struct TFisIBGECidade {
    int CodMunicipio = 0;
    QString Municipio;
    int CodUF = 0;
    QString UF;
};

class TFisIBGE {
public:
    QString ArquivoCache() const;
    // A new file is read on the next search.
    void SetArquivoCache(const QString& arquivo);

    // The city of that code (an empty list when there is none).
    QList<TFisIBGECidade> BuscarPorCodigo(int codigo);
    // The cities of that state whose name equals `municipio`, ignoring accents
    // and letter case.
    QList<TFisIBGECidade> BuscarPorNome(const QString& municipio, const QString& UF);

    // Every city of the table. Each search raises EFisException when the table
    // cannot be read.
    QList<TFisIBGECidade> Cidades();

private:
    void Carregar(); // with m_trava held

    mutable std::mutex m_trava;
    QString m_arquivoCache;
    bool m_carregada = false;
    QList<TFisIBGECidade> m_cidades;
};

} // namespace velk
