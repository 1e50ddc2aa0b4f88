#pragma once
// Rebuilding the terminal's sales from NFC-e XML files: one file into VENDAS,
// ITENS_VENDA and VENDAS_FORMAS_PAGAMENTO, and the two repairs that run after
// the last file (sales sharing a key, sales sharing a number). No widgets:
// the import window and the benchmark call these.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace velk {
class TFisNFe;
}

// Where the rows go: the company, terminal and series the files must belong to.
struct TDestinoImportacao {
    int CodEmpresa = 0;
    int CodCaixa = 0;
    int Serie = 0;
    QString CNPJ;                     // the company's CNPJ, punctuated or not
    QString Versao;                   // NFCE_VERSAO of the rebuilt sales
    bool AtualizaExistente = false;   // "Atualizar NFC-e(s) existente(s)"
    bool RetaguardaConectada = false; // the back office answered when the window opened
};

struct TResultadoImportacao {
    bool Importada = false; // rows written (counts against the files still to import)
    int Numero = 0;         // nNF of the document, 0 when it could not be read
    QStringList Linhas;     // lines for the error list
};

// One file in one transaction: a file that fails changes nothing and says why
// in its lines. `Progresso` receives nNF before the rows are written.
// `Cancelada`: the receipt's cancellation was found with it; the sale is
// recorded cancelled as the manager's cancellation leaves it (no money, items
// cancelled) and with nothing to give back to the stock, as the rebuild
// posts none.
TResultadoImportacao ImportaArquivoNFCe(velk::TFisNFe& nfce, const QSqlDatabase& db,
                                        const QString& arquivo, const TDestinoImportacao& destino,
                                        const std::function<void(int numero)>& Progresso = {},
                                        bool Cancelada = false);

// The repairs of the company's sales in the destination's series; every
// changed sale commits on its own, and a sale that fails is rolled back and
// named in `Erros` (and in the log). `Hoje` is the day the 31-day limit counts from.
void ReparaChavesImportadas(velk::TFisNFe& nfce, const QSqlDatabase& db,
                            const TDestinoImportacao& destino, const QDate& Hoje,
                            QStringList& Erros);
void ReparaNumerosImportados(const QSqlDatabase& db, const TDestinoImportacao& destino,
                             const QDate& Hoje, QStringList& Erros);
