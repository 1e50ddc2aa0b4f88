#pragma once
// Main window of the comparison tool: the NFC-e page loads a folder of NFC-e
// XML files into grid 1, checks each receipt against one terminal's sales,
// lays the period's output ledger beside the files in grid 2 and writes the
// file list to a CSV file. The NF-e page is kept hidden.
#include "UCurrency.h"
#include "ui_UPrincipal.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QTableWidget;

namespace velk {
class TFisNFe;
class TNFe;
} // namespace velk

namespace brindor {

class TfrmStatus;

class TfrmPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    void FormShow();
    // Shows the text in the wait window; an empty text closes it.
    void Status(const QString& Texto);
    void BitBtn2Click(); // &Sair

    void TabSheet2Show();
    void SpeedButton1Click(); // Localizar
    // Reads one file into the current row; false when it gave the row no
    // receipt of the shop (its key read already from another file, or another
    // emitter's): the row stays free for the next file.
    bool ImportarNFCe(const QString& xml);
    void SpeedButton2Click(); // Limpar
    void Button3Click();      // Comparar BD x XML
    void Comprar_BD_x_XML();
    void Total_NFCe();
    void Button2Click(); // Gerar CSV

    // NF-e page: purchase invoices (NF-e XML or TXT) into the back office.
    // "Carregar XML" has no handler bound: these are reached from code only.
    void btnImportarXMLClick();
    // Imports one file: the TXT reader first, else the file as NF-e XML.
    // A database error rolls that file back and reaches the caller.
    void ImportarNFe(const QString& arquivo);
    // Registers the emitter as supplier when no supplier has its CNPJ.
    void CadastrarFornec_VELK(const QString& nome, const QString& endereco, int codCidade,
                              const QString& inscEst, const QString& cnpj, const QString& telefone,
                              int cep, const QString& uf, const QString& cidade,
                              const QString& bairro, const QString& numero);
    // The back-office product of an item, found or registered; "0" when none.
    QString CadastrarProd_VELK(const QString& codFornec, const QString& descricao,
                               const QString& ncm, const QString& codBarra, const QString& unidade);
    void BitBtn1Click(); // &Sair of the NF-e page

    // Colours of a grid-2 cell (background, text); none: the grid's own.
    struct TCores {
        QColor fundo;
        QColor texto;
    };
    static std::optional<TCores> StringGrid2DrawCell(int ACol, int ARow, bool selecionada,
                                                     const QString& texto);

    // The CSV file, "C:\Program Files\Velk\NFCe.csv" as mapped here.
    static QString ArquivoCSV();

    velk::TFisNFe& FisNFe1() { return *m_fisNFe; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CarregaArquivos();
    // Forgets what the last load read of the folder.
    void EsqueceArquivos();
    // The load totals and their labels, over the rows of the shop's receipts
    // less those found cancelled.
    void MostraTotaisArquivos();
    // The files the grid leaves out (another emitter's, a key read twice)
    // and what the folder held, into the messages.
    void ListaAvisosArquivos();
    QString ResumoArquivos(bool comCanceladas) const;
    void ApontaLista(const QString& pasta);
    void LimpaGrids();
    void AjustaGrids();
    QString EnderecoTerminal() const;
    QString NomeTerminal() const;
    void Mensagem(const QString& texto);
    void Linha(const QString& texto);
    // One note of the notes list into lancnf1 and lancnf2 (steps 3 and 4).
    void ImportaNota(int indice);
    void MostraArvore(const velk::TNFe& nfe);
    void ArvoreItem(const velk::TNFe& nfe, int item);

    Ui::TfrmPrincipal ui;
    std::unique_ptr<velk::TFisNFe> m_fisNFe;
    std::unique_ptr<TfrmStatus> m_status;
    bool m_mostrado = false;
    QString m_pastaLista;
    int m_linha = 1; // current row of grid 1 while loading

    // Load totals.
    int m_contXML = 0;
    velk::Currency m_totDesc, m_totNF, m_tot5102, m_tot5405;
    // The values of each grid-1 row holding a receipt of the shop.
    struct TValoresNota {
        velk::Currency vDesc, vNF, v5102, v5405;
    };
    QHash<int, TValoresNota> m_valores;
    // Access keys read by this load and the files carrying each, the one
    // read first: a receipt kept under two names (its file and its
    // distribution document) is one receipt, read from the authority's copy.
    QHash<QString, QStringList> m_arquivosDaChave;
    QStringList m_chavesRepetidas; // in reading order
    // The company's CNPJ (letters and digits) every file is checked against.
    QString m_cnpjEmpresa;
    // Files of another emitter: never a row of the grid.
    QStringList m_outrosEmitentes;
    QStringList m_ilegiveis; // names of the files that could not be read
    // Grid-1 rows whose sale was cancelled: not issued receipts.
    QSet<int> m_canceladas;
    // Those of them whose cancellation event is in the folder.
    QSet<int> m_canceladasPasta;
    // Files of the folder that hold no receipt (first tries, batch
    // requests, other files), each with why.
    QStringList m_avisosPasta;
    // Emitter of the last file of another emitter.
    QString m_emitNome;
    // Comparison totals.
    int m_contBD = 0;
    velk::Currency m_totBD, m_totXML, m_totDescItens, m_totRateio;

    // State of one import.
    bool m_proprio = false;  // own issue, not a purchase
    QString m_NDOC;          // nNF in nine digits
    int m_NLANC = 0;         // the header's number
    QString m_codFornec;     // supplier code
    QString m_ufDestin;      // the recipient's state
    QString m_codProdFornec; // the supplier's code of the current item
    QString m_CODP;          // the back-office code of the current item
};

inline TfrmPrincipal* frmPrincipal = nullptr;

} // namespace brindor
