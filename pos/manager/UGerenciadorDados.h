#pragma once
// The data of the NFC-e manager: the receipt list with its filters and the
// authorised total, the row model the grid shows, and the few statements its
// repairs run. The window keeps no SQL of its own.
#include "UCurrency.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class TImageList;

// One receipt of the list (columns of VENDAS; NOME_CLI is the sale's own
// customer name).
struct TLinhaNFce {
    QDate DATA_VEN;
    int COD_VEN = 0;
    int NFCE_SERIE = 0;
    int NFCE_NUM = 0;
    QString NOME_CLI;
    velk::Currency TOTAL_VEN;
    QString NOME_TPV;
    QString NFCE_CANCELADA;
    QString CHAVE_NFCE;
    int OFFLINE = 0;
    QString NFCE_PROTOCOLO;
    QString NFCE_AMBIENTE;
    QString NFCE_STATUS;
    int NFCE_CSTAT = 0;
    QString NFCE_RETORNO;
    QString NFCE_CORRIGIDA;
    QDateTime NFCE_DATA_AUT; // null when never authorised

    // Authorised and mailable: status 100, not cancelled, not offline, with protocol.
    bool Autorizada() const;
};

// Items of the filter list, in their order.
enum class TFiltroNFce { Todas, Canceladas, Contingencia, Enviadas, Autorizadas };

struct TConsultaNFce {
    QString Busca; // search text as typed (upper case); not empty: search mode
    QDate DataIni, DataFin;
    bool PorAutorizacao = false; // "Autorização" checked
    TFiltroNFce Filtro = TFiltroNFce::Todas;
    int CodEmpresa = 0;
    int Serie = 0;
    QDate Hoje;
};

// The list, by number descending. Throws EBancoErro.
QList<TLinhaNFce> ListaNFce(const QSqlDatabase& db, const TConsultaNFce& c);
// The authorised total as the window shows it (" 1.234,50", or " 0,00" when
// none, for the two filters that scan from 2000, and on any error).
QString TotalAutorizadas(const QSqlDatabase& db, const TConsultaNFce& c);
// One sale's row again (after a change); nothing when it is gone.
std::optional<TLinhaNFce> LeLinhaNFce(const QSqlDatabase& db, int codVen);

// The grid's model: the columns of the list in the grid's order.
class TModeloNFce : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna {
        NFCE_NUM,
        STATUS,
        DATA_VEN,
        NFCE_DATA_AUT,
        NFCE_STATUS,
        COD_VEN,
        NOME_CLI,
        TOTAL_VEN,
        NOME_TPV,
        NFCE_SERIE,
        CHAVE_NFCE,
        NFCE_CSTAT,
        NFCE_RETORNO,
        NumColunas
    };
    explicit TModeloNFce(const TImageList* imagens, QObject* parent = nullptr);

    void Define(QList<TLinhaNFce> linhas);
    void Substitui(int linha, const TLinhaNFce& dados);
    const QList<TLinhaNFce>& Linhas() const { return FLinhas; }
    // Status icon of a row: 6 contingency, 0 cancelled, 1 authorised, -1 none.
    static int IndiceIcone(const TLinhaNFce& l);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    const TImageList* FImagens;
    QList<TLinhaNFce> FLinhas;
};

// ---- Statements of the handlers (each in its own transaction) ----------------

struct TEmpresaNFce {
    QString CNPJ_EMP;
    QString RAZAO_EMP;
    QString EMAIL_CONTADOR;
};
TEmpresaNFce LeEmpresa(const QSqlDatabase& db, int codEmpresa);
// EMAIL_CLI of the client whose NOME_CLI is that name; empty when none.
QString EmailCliente(const QSqlDatabase& db, const QString& nomeCliente);
// The stored XML of this company's receipt of that number and series.
std::optional<QByteArray> XMLBanco(const QSqlDatabase& db, int numero, int serie, int codEmpresa);
void DefineNaoAutorizada(const QSqlDatabase& db, int codVen);
// The change row (COD_FORMA 2) of the sale to 0.
void ZeraTroco(const QSqlDatabase& db, int codVen);
// Items, payments and the sale, all or nothing.
void ExcluiVenda(const QSqlDatabase& db, int codVen);
