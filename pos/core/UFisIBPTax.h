#pragma once
// Reader of the published tax-estimate tables: semicolon-separated text, one
// file per state and version, a header line and one record of 13 fields per
// line (code, exception, table type, description, four rates in percent,
// validity, key, version, source).
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QIODevice;

// Errors of the component.
class EFisIBPTax : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line list that is not there ("TStringList não pode ser vazio!").
class EFilerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFisIBPTaxTabela : int { tabNCM = 0, tabNBS = 1, tabLST = 2 };

class TFisIBPTaxRegistro {
public:
    TFisIBPTaxTabela Tabela = TFisIBPTaxTabela::tabNCM;
    QString Excecao;
    QString NCM;
    QString Descricao;
    double Estadual = 0;
    double FederalNacional = 0;
    double FederalImportado = 0;
    double Municipal = 0;
};

// Owning list of records.
class TFisIBPTaxRegistros {
public:
    TFisIBPTaxRegistro& New();
    int Count() const { return static_cast<int>(m_itens.size()); }
    TFisIBPTaxRegistro& Items(int i) { return *m_itens.at(static_cast<size_t>(i)); }
    const TFisIBPTaxRegistro& Items(int i) const { return *m_itens.at(static_cast<size_t>(i)); }
    TFisIBPTaxRegistro& operator[](int i) { return Items(i); }
    const TFisIBPTaxRegistro& operator[](int i) const { return Items(i); }
    void Clear() { m_itens.clear(); }

private:
    std::vector<std::unique_ptr<TFisIBPTaxRegistro>> m_itens;
};

// A rejected line: the raw line and the message.
using TFisIBPTaxErroImportacao = std::function<void(const QString& ALinha, const QString& AErro)>;

class TFisIBPTax {
public:
    TFisIBPTax() = default;

    // Reads the named file (a blank name: the lines already held, or the
    // table at URLDownload). True when at least one record was read.
    bool AbrirTabela(const QString& AFileName);
    bool AbrirTabela(QIODevice& AConteudoArquivo);
    // Null: "TStringList não pode ser vazio!".
    bool AbrirTabela(const QStringList* AConteudoArquivo);
    // Fetches URLDownload over HTTPS and reads it.
    bool DownloadTabela();

    const QStringList& Arquivo() const { return FArquivo; }
    const QString& ChaveArquivo() const { return FChaveArquivo; }
    const QString& VersaoArquivo() const { return FVersaoArquivo; }
    const QString& Fonte() const { return FFonte; }
    const QDate& VigenciaInicio() const { return FVigenciaInicio; }
    const QDate& VigenciaFim() const { return FVigenciaFim; }
    TFisIBPTaxRegistros& Itens() { return FItens; }
    const TFisIBPTaxRegistros& Itens() const { return FItens; }

    QString URLDownload;
    QString Token;
    QString CNPJEmpresa;
    TFisIBPTaxErroImportacao OnErroImportacao;

    // The fields of one line, split as the published files are written.
    static QStringList SeparaCampos(const QString& linha);
    // A rate written with "." or "," (earlier separators dropped); nothing when
    // it is not a finite number of zero or more (the line is then rejected:
    // a zero would print a wrong estimate on every receipt of that code).
    static std::optional<double> LeAliquota(const QString& campo);
    // The text of a file: a byte-order mark decides; without one, UTF-8 when
    // the bytes are valid UTF-8, otherwise CP1252.
    static QString DecodificaTexto(const QByteArray& bytes);

private:
    int Importar();
    void CarregaTexto(const QString& texto);

    QStringList FArquivo;
    QString FChaveArquivo;
    QString FVersaoArquivo;
    QString FFonte;
    QDate FVigenciaInicio;
    QDate FVigenciaFim;
    TFisIBPTaxRegistros FItens;
};
