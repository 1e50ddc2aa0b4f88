#pragma once
// The restaurant table service: the map of the tables (kept current by its
// own thread), the tab of the table entered and its items with the waiter who
// served them, and the keys that open the transfer, advances, quick-key and
// tab-list windows. Billing a tab (check, whole tab, chosen items, service
// charge) lives in other units, reached through the window registry:
// "ConferenciaMesa" (F5), "RecebimentoMesa" (F6), "SelecaoItensMesa" (F3) and
// "ComissaoMesa" (Alt+C, Tag 1 = forced); they read this window through
// FrmMesas and refresh it with EdtMesaExit / BuscaItens.
#include "UCurrency.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVector>
#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;
class QFrame;
class TAtualizaMesas;

// Tab of the table shown (CONTA_CLIENTE.CODIGO); 0 when none.
inline int CodContaAtual = 0;
// ORDEM of the next item of the tab shown: the last one read plus 1.
inline int ProximaOrdem = 0;

// One row of the tab shown, as the item grid lists it (cancelled rows too).
struct TLinhaItemMesa {
    int ORDEM = 0;
    int COD_PRO = 0;
    int COD_VEND = 0;
    velk::Currency QUANT;
    velk::Currency VALOR;
    int CANCELADO = 0;
    int CONTA_ORIGEM = 0;
    QString NOME_PRO;
    QString DESC_CUPOM;
    QString NOME_VEND;
    QString UNIDADE; // UNIDADE_MEDIDA.DESCRICAO of the product's sale unit
    int ICMS_CF_EST = 0;
    QString CODIGO_BARRA_PRO;
    QString MESA_ORIGEM; // label of the table it came from
    QString CALC_DESCRICAO;
    velk::Currency CALC_TOTAL;
};

class TFrmMesas : public QDialog {
    Q_OBJECT
public:
    explicit TFrmMesas(QWidget* parent = nullptr);
    ~TFrmMesas() override;

    // ---- What the billing units and the transfer window use ----------------
    // Resolved code of the table typed (joined tables give their host), 0 when
    // no table has that label.
    int LocalizaContaCliente(const QString& texto);
    // The table entry for the text in EdtMesa.
    void EdtMesaExit();
    // Re-read the items and the total / the advances total; clear the item fields.
    void BuscaItens();
    void BuscaAdiantamentos();
    void LimpaItens();
    // Status of the table's newest tab that is not closed; 1 when none.
    int VerificaStatusMesa(int codigo);
    // Creates one table from a code text; false when it could not be inserted.
    bool CriaMesa(const QString& codigo);

    // F3, F5, F6: hand the tab shown to the billing units (nothing while no tab).
    void AbreTelaItens();
    void BtnConferenciaClick();
    void BtnRecebimentoClick();

    // Resolved code of the table shown.
    int iedtMesa = 0;
    // Rows of the tab shown, in ORDEM order.
    QVector<TLinhaItemMesa> QBuscaItens;
    velk::Currency TotalMesa() const { return m_total; }
    velk::Currency TotalAdiantamentos() const { return m_adiantamentos; }

    // ---- Controls (object names as in the layout) --------------------------
    QListWidget* MostraMesas = nullptr;
    QLineEdit* EdtMesa = nullptr;
    QLineEdit* EdtCodGarcon = nullptr;
    QLineEdit* EdtNomeGarcon = nullptr;
    QLineEdit* EdtCodPro = nullptr;
    QLineEdit* EdtNomePro = nullptr;
    QLineEdit* EdtQuant = nullptr;
    QLineEdit* EdtValor = nullptr;
    QLineEdit* EdtTotalItem = nullptr;
    QLineEdit* edtObs = nullptr;
    QPushButton* BtnGravar = nullptr;
    QPushButton* BtnCancelar = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QLineEdit* EdtCodigo = nullptr;
    QLineEdit* edtNumMesa = nullptr;
    QLabel* LData = nullptr;
    QLabel* LHora = nullptr;
    QLineEdit* EdtTotal = nullptr;
    QLineEdit* edtAdiantamento = nullptr;
    QLabel* Caixa = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* imgFlexa = nullptr;
    QFrame* PanelAjuda = nullptr;
    QWidget* panel2 = nullptr;

    // Order being taken (0 when none) and when it started.
    int NumeroPedido = 0;
    QDateTime DataHora_Pedido;
    bool PressF9 = false;
    bool ApertouEnterQuant = false;

    // The refresh may touch the map: the window is the active one (read by
    // the refresh thread).
    bool MapaAtivo() const;

    // Image index of a map item (0 free, 1 occupied, 3 joined), kept in the
    // item's data under PapelImagem; DefineImagem also sets its picture.
    static constexpr int PapelImagem = 0x0101;
    static int ImagemItem(const class QListWidgetItem* item);
    static void DefineImagem(class QListWidgetItem* item, int imagem);

    // Shows a dialog of the screen modally; the map is not refreshed meanwhile.
    int ExecutaDialogo(QDialog& dialogo);

    // F9 / Ctrl+B / Ctrl+D / Ctrl+S.
    void CriaMesas();
    void DesmembraMesas();
    void ExcluiMesas();
    void SeparaMesas();
    // F4: new service.
    void NovoAtendimento();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void done(int r) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyDown(QKeyEvent* Key);
    void MontaTela();
    void FechaPedido();
    // The exit routine of a field left (once, however it is left).
    void SaiDoCampo(QWidget* campo);
    void EdtCodGarconExit();
    void EdtCodProExit();
    void EdtQuantExit();
    void BtnGravarClick();
    void BtnCancelarClick();
    void TeclaRapida(int Key);
    void MostraMesasDblClick();
    void HabilitaItens(bool sim);
    void MostraSeta(QWidget* campo);
    void ConsultaGarcon();
    void ConsultaProduto();
    velk::Currency Quantidade() const;
    velk::Currency ValorUnitario() const;
    void PreencheGrade();

    QPointer<TAtualizaMesas> thAtualizaMesas;
    std::shared_ptr<std::atomic<bool>> m_ativa = std::make_shared<std::atomic<bool>>(false);
    velk::Currency m_total;
    velk::Currency m_adiantamentos;
    bool m_fechando = false;
    QWidget* m_campoSaida = nullptr;
};

// The window while it exists.
inline TFrmMesas* FrmMesas = nullptr;

// Registers "TFrmMesas" (shown modally, Tag unused).
void RegistraJanelasMesas();
