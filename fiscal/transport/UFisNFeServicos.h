#pragma once
// The services table: INI text naming, per document model, authoriser and
// environment, the addresses of the tax authority's web services and of the
// NFC-e QR-code and consultation pages, with sections for WSDL namespaces and
// SOAP actions. Held in memory as read; sections and keys are found without
// regard to letter case and keep the order of the text.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace velk {

// Name of the table built into the program (also its default file name + ".ini").
inline constexpr const char* NomeTabelaServicosNFe = "FisNFeServicos";

class TIniMemoria {
public:
    // Replaces the content by the INI text (CR LF or LF lines; ";" starts a
    // comment). A repeated section adds to the first; a repeated key keeps
    // its first value.
    void SetTexto(const QString& texto);
    void Clear() { FSecoes.clear(); }
    bool Vazia() const { return FSecoes.empty(); }

    bool SectionExists(const QString& secao) const;
    bool ValueExists(const QString& secao, const QString& chave) const;
    QString ReadString(const QString& secao, const QString& chave, const QString& padrao) const;
    // The key names of a section in the order of the text.
    QStringList ReadSection(const QString& secao) const;
    QStringList Sections() const;

private:
    struct TSecao {
        QString nome;
        std::vector<std::pair<QString, QString>> valores;
    };
    const TSecao* Secao(const QString& nome) const;

    std::vector<TSecao> FSecoes;
};

// Text of the table built into the program under that name; empty when the
// program carries none.
QString TextoTabelaEmbutida(const QString& nome);

// Looks `NomeServico` up in one section: the key of exactly `Versao` (service,
// "_", the version with two decimals), else the key of the largest version
// not above it, else the key without version. `Versao` becomes the version of
// the key taken (0 for the key without version); a missing section leaves it
// alone and gives an empty address.
void LerServicoChave(const TIniMemoria& tabela, const QString& NomeSessao,
                     const QString& NomeServico, double& Versao, QString& URL);

// A version as the table and the schema names write it: "4.00".
QString VersaoComDuasCasas(double versao);

} // namespace velk
