#pragma once
// Data module of the comparison tool: the back-office connection chosen at
// start-up, the connection to one terminal's point-of-sale database (pointed
// at a terminal only while comparing) and the statements both are read with.
// The tool never writes into either database.
#include "UBanco.h"
#include "UCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQueryModel>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace brindor {

// The back office's company row, as the tool reads it.
struct TEmpresa {
    QString nome;
    QString CPF_CGC;
};

// One authorised sale of the period (the output ledger).
struct TVendaLivro {
    qint64 nfce_num = 0;
    QDateTime NFCE_DATA_AUT;
    QString nome_cli;
    velk::Currency vTotal;
    QString nome_usu;
};

// The sale a receipt file is checked against.
struct TVendaNumero {
    velk::Currency total_ven;
    bool cancelada = false; // cancelled after its authorisation
};

// Item sums of one receipt number, one per CFOP.
struct TItensCFOP {
    int CFOP = 0;
    velk::Currency vTotal;
    velk::Currency desconto;
    velk::Currency RATEIO_VALORDESC;
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Start-up: the multi-company chooser when its file exists, else the back
    // office named in CONF.INI; a failure there ends the program.
    void DataModuleCreate();

    // Points IbConexaoNFe at "host:path" and connects; throws EBancoErro.
    void ConectaRetaguarda(const QString& endereco);
    // Points DB_FRENTE at "host:path", connects and starts TransfFrente.
    void ConectaFrente(const QString& endereco);
    // The address the back office was connected with.
    const QString& EnderecoRetaguarda() const { return m_enderecoRetaguarda; }

    // Back office.
    std::optional<TEmpresa> IBEmpresa();
    // Reopens the active terminals (DESATIVAR 'NAO' or null) in NREG order.
    void AbreTerminais();
    // "SIM" or "NAO" of a feature flag; empty when the flag is missing.
    QString ConfTela(const QString& sigla);

    // Terminal database (DB_FRENTE, TransfFrente).
    // The first authorised sale of that number (cancelled or not), if any.
    std::optional<TVendaNumero> VendaNumero(qint64 nfce);
    // QVenNFCe: the authorised sales of the period with client and user rows.
    std::vector<TVendaLivro> VendasPeriodo(const QDate& inicio, const QDate& fim);
    // QVenNFCe_itens: item sums per CFOP of the authorised sales of that number.
    std::vector<TItensCFOP> ItensVenda(qint64 nfce);
    // Sum of total_ven of the authorised sales of the period (no joins).
    velk::Currency TotalPeriodo(const QDate& inicio, const QDate& fim);

    TConexaoFirebird IbConexaoNFe{QStringLiteral("brindor_retaguarda")};
    TConexaoFirebird DB_FRENTE{QStringLiteral("brindor_frente")};
    std::unique_ptr<TTransacao> TransfFrente;
    // TBTerminal, shown through DSTerminal: columns TERMINAL and ENDERECO.
    QSqlQueryModel TBTerminal;
    QSqlQueryModel* DSTerminal() { return &TBTerminal; }

    // The program version text of this executable ("1271").
    QString VersaoPrograma;

private:
    QSqlDatabase Frente();
    QString m_enderecoRetaguarda;
};

inline TDM* DM = nullptr;

// Letters and digits of a CNPJ or CPF, upper case, however it is punctuated.
QString SoLetrasDigitos(const QString& texto);

// The back-office INI file (C:\Windows\Conf.ini as mapped here).
QString ArquivoConfIni();

} // namespace brindor
