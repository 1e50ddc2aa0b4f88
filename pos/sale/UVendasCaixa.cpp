/*
 * Drives a cashier's sale from the first scanned code to its closing or cancelling. An
 * application-wide event filter offers a key to FormKeyDown first, then to the handler of the
 * focused edit. A confirmed code goes through EdtCodBarraKeyDown, AbreVenda when no sale is open,
 * BuscaProduto, BuscaIndice, RegistraProduto, GravaProduto and ImprimeNoMemo. These steps pass the
 * item along in shared variables, so their order matters, and a refusal returns to the entry line
 * through Recusa or LimpaProduto. CodVendaAtual above 0 marks an open sale; LimpaNovaVenda
 * restores the idle state.
 */
#include "UVendasCaixa.h"

#include "Func.h"
#include "UAtalhos.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UCancelaItem.h"
#include "UCarrega.h"
#include "UConfIni.h"
#include "UConsCliVelk.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECF.h"
#include "UEntradaVenda.h"
#include "UFBalanca.h"
#include "UFimVenda.h"
#include "UFormasPagamento.h"
#include "ULog.h"
#include "UMesasFechamento.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "UPagamentosEfetuados.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "USelLoja.h"
#include "USelSerie.h"
#include "USelVend.h"
#include "USenhaExcVenda.h"
#include "USenhaLiberaVenda.h"
#include "USenhaLiberacao.h"
#include "UVendaAtual.h"
#include "UVendasCaixaDocumentos.h"
#include "UVendasCaixaPasso.h"
#include "UVendasCaixaVELK.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QSqlQuery>
#include <QThread>

using velk::Currency;

namespace {

const QString Aviso = QStringLiteral("AVISO");
const QString Erro = QStringLiteral("ERRO");
const QString Info = QStringLiteral("INFO");

QString TextoErro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Only "S", with outer spaces ignored, counts as yes; a null, an empty text or a lower-case "s"
// reads as no.
bool Flag(const QVariant& v) {
    return v.toString().trimmed() == u"S";
}

QVariant Campo(const QSqlRecord& r, const char* nome) {
    return r.value(QString::fromLatin1(nome));
}

// The columns every product query gives, whatever found the product.
const QString ColunasProduto = QStringLiteral(
    "P.COD_PRO, P.DESC_CUPOM, P.VALOR_PRO, P.CAMINHO_FOTO_PRO, P.ICMS_CF_EST, "
    "P.PRODUTO_PESADO_PRO, P.PRECO_PRAZO_PRO, P.CODIGO_BARRA_PRO, P.REF AS DESCRICAO, "
    "P.PROMOCAO_PRO, P.DATA_PRO_INI, P.DATA_PRO_FIM, P.CFOP_VENDAS_CF_EST");

const QString SqlPorCodigo =
    QStringLiteral("SELECT ") + ColunasProduto +
    QStringLiteral(" FROM PRODUTO P LEFT JOIN UNIDADE_MEDIDA U ON P.CODIGO_UNIDADE_SAIDA = "
                   "U.CODIGO WHERE P.COD_PRO = :codbar");
// A product sold by its main barcode need not have extra barcodes: the join
// of the extra barcodes must not lose it.
const QString SqlPorBarras =
    QStringLiteral("SELECT FIRST 1 ") + ColunasProduto +
    QStringLiteral(", P.CST_CF_EST, P.CSOSN, P.CFOP_VENDAS_CF_FORA, P.COD_NCM, P.ATIVO_PRO "
                   "FROM PRODUTO P LEFT JOIN UNIDADE_MEDIDA U ON P.CODIGO_UNIDADE_SAIDA = "
                   "U.CODIGO WHERE P.CODIGO_BARRA_PRO = :CODBAR OR EXISTS (SELECT 1 FROM "
                   "PRODUTO_COD_BARRAS PC WHERE PC.COD_PRO = P.COD_PRO AND PC.COD_BARRA = "
                   ":CODBAR)");
// QUANT is the content of the package, which BuscaProduto multiplies into the quantity: 2 boxes
// with a QUANT of 12 sell 24 units.
const QString SqlPorEmbalagem =
    QStringLiteral("SELECT FIRST 1 E.COD_PRO AS COD_PRO_EMB, E.QUANT, ") + ColunasProduto +
    QStringLiteral(", P.CST_CF_EST, P.CSOSN, P.CFOP_VENDAS_CF_FORA, P.COD_NCM, P.ATIVO_PRO "
                   "FROM PRODUTO_EMBALAGENS E JOIN PRODUTO P ON E.COD_PRO = P.COD_PRO LEFT "
                   "JOIN UNIDADE_MEDIDA U ON P.CODIGO_UNIDADE_SAIDA = U.CODIGO WHERE "
                   "E.CODIGO_BARRA = :CODBAR");

// The product a package barcode packs; 0 when it is none.
int ProdutoDaEmbalagem(const QString& codigo) {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        // With no matching row, value(0) is an invalid variant and toInt makes it 0, which is the
        // "no package" answer.
        const int cod = Registro(db,
                                 QStringLiteral("SELECT FIRST 1 COD_PRO FROM PRODUTO_EMBALAGENS "
                                                "WHERE CODIGO_BARRA = :CODBAR"),
                                 {{"CODBAR", codigo}})
                            .value(0)
                            .toInt();
        t->Commit();
        return cod;
    } catch (const std::exception& e) {
        // A failed read gives the same 0 after a log entry, so the lookup goes on as if the code
        // belonged to no package.
        GravaLog(QStringLiteral("Embalagem %1: %2").arg(codigo, TextoErro(e)));
        return 0;
    }
}

Currency ValorCampo(const QString& texto) {
    // Text that gives no value counts as zero. Where the fallback has to be 1, as for the quantity
    // in BuscaProduto, ValorDigitado is called directly instead.
    return velk::ValorDigitado(texto).value_or(Currency());
}

// The skin's picture fills the whole window, while the controls keep the
// design's shape and may sit lower on a taller screen: the header's texts are
// placed by the picture, inside its header band, above the band's line.
void AlinhaCabecalhoAoFundo(QWidget& tela, const QList<QWidget*>& cabecalho) {
    // The design measures 1024 by 768. In a window of 1280 by 1024 the controls scale by 1.25 and
    // start 32 pixels down, while the picture stretches by 1.333. A label at y 57 with height 30
    // goes back to 20 and 24 in the design, and lands at y 27 with height 32.
    const int altura = tela.height();
    const double fator = qMin(tela.width() / 1024.0, altura / 768.0);
    // A window without width or height would cause a division by zero below.
    if (fator <= 0)
        return;
    const int origem = qMax(0, (altura - qRound(768 * fator)) / 2);
    const double fundo = altura / 768.0;
    for (QWidget* w : cabecalho) {
        const double y = (w->y() - origem) / fator;
        const double h = w->height() / fator;
        w->setGeometry(w->x(), qRound(y * fundo), w->width(), qRound(h * fundo));
    }
}

} // namespace

// ---- Creation -----------------------------------------------------------------

TFrmVendasCaixa::TFrmVendasCaixa(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    FrmVendasCaixa = this;
    Timer1.setInterval(1000);
    RecadoGerente.setInterval(300);
    TROCA_MEN.setInterval(60000);
    // Enabled by the pending-receipt job; its tick has nothing to do here.
    AutoEnvioNFCe.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TFrmVendasCaixa::mos);
    connect(&RecadoGerente, &QTimer::timeout, this, &TFrmVendasCaixa::RecadoGerenteTimer);
    connect(&TROCA_MEN, &QTimer::timeout, this, &TFrmVendasCaixa::TROCA_MENTimer);
    connect(&AutoEnvioNFCe, &QTimer::timeout, &AutoEnvioNFCe, &QTimer::stop);

    const std::pair<QToolButton*, void (TFrmVendasCaixa::*)()> icones[] = {
        {ui.Image3, &TFrmVendasCaixa::Image3Click},   {ui.Image6, &TFrmVendasCaixa::Image6Click},
        {ui.Image7, &TFrmVendasCaixa::Image7Click},   {ui.Image8, &TFrmVendasCaixa::Image8Click},
        {ui.Image9, &TFrmVendasCaixa::Image9Click},   {ui.Image10, &TFrmVendasCaixa::Image10Click},
        {ui.Image11, &TFrmVendasCaixa::Image11Click}, {ui.Image12, &TFrmVendasCaixa::Image12Click},
        {ui.Image13, &TFrmVendasCaixa::Image13Click}, {ui.Image14, &TFrmVendasCaixa::Image14Click},
        {ui.Image15, &TFrmVendasCaixa::Image15Click}, {ui.Image16, &TFrmVendasCaixa::Image16Click},
        {ui.Image17, &TFrmVendasCaixa::Image17Click},
    };
    for (const auto& [botao, tratador] : icones)
        connect(botao, &QToolButton::clicked, this, tratador);
    // Document numbers are kept in upper case: the cashier sees what is looked up.
    ui.EdtAuxVenda->setValidator(new TValidadorMaiusculas(ui.EdtAuxVenda));
    ui.MenGerente->installEventFilter(this);
    // Installed on the application, the filter sees keys before the focused control does. A mouse
    // release on MenGerente is consumed there too, so its click is not handled a second time by
    // the filter set on the control itself.
    qApp->installEventFilter(this);

    // Hands out pointers to this window's controls and timer, so the destructor has to withdraw
    // them with RemoveTelaVenda before they die.
    RegistraTelaVenda(
        {this, ui.lbl_status_sinc, ui.Img_sinc_VELK, ui.info2, ui.info3, &AutoEnvioNFCe});
    if (DM) {
        DM->ScaleForm(this, true);
        // Has to follow ScaleForm, because the calculation starts from the positions and heights
        // the scaling has produced.
        AlinhaCabecalhoAoFundo(*this,
                               {ui.Titulo, ui.lbl_razao_emp, ui.lbl_ambiente, ui.lbl_versao});
    }
    FormCreate();
}

TFrmVendasCaixa::~TFrmVendasCaixa() {
    qApp->removeEventFilter(this);
    RemoveTelaVenda();
    // The global may already point to another window of this class; it is cleared only while it
    // still points to this one.
    if (FrmVendasCaixa == this)
        FrmVendasCaixa = nullptr;
}

void TFrmVendasCaixa::FormCreate() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        NomeUsuarioLogado =
            Registro(db, QStringLiteral("SELECT NOME_USU FROM USUARIO WHERE COD_USU = :COD"),
                     {{"COD", CodUsuario}})
                .value(0)
                .toString()
                .trimmed();
        FotoEmpresa = Registro(db,
                               QStringLiteral("SELECT CAMINHO_FOTO_EMP FROM EMPRESA WHERE "
                                              "COD_EMP = :COD"),
                               {{"COD", CodEmpresa}})
                          .value(0)
                          .toString()
                          .trimmed();
        const QSqlRecord caixa = Registro(db,
                                          QStringLiteral("SELECT CASAS_DECIMAIS FROM CAIXA "
                                                         "WHERE COD_CAI = :CAI AND COD_EMP = :EMP"),
                                          {{"CAI", CodCaixa}, {"EMP", CodEmpresa}});
        const int casas = caixa.value(0).toInt();
        // Only 2 or 3 decimals are taken over. A null, a missing register row (read as 0) or
        // another number leaves FQuantidadeDecimais as it was.
        if (casas == 2 || casas == 3)
            FQuantidadeDecimais = casas;
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar casas decimais: ") + TextoErro(e));
        ShowMessage(QStringLiteral("Erro ao buscar casas decimais"));
    }
}

// ---- Messages from any thread ---------------------------------------------------

void TFrmVendasCaixa::ShowMessage(const QString& texto) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // On the interface thread the box is opened directly: a blocking queued call from a thread to
    // itself would wait for ever.
    if (QThread::currentThread() == app->thread()) {
        ::ShowMessage(texto);
        return;
    }
    // The calling thread stands still until the user has closed the box, so it must not hold a
    // lock that the interface thread needs.
    QMetaObject::invokeMethod(
        app, [texto] { ::ShowMessage(texto); }, Qt::BlockingQueuedConnection);
}

// ---- Keys -----------------------------------------------------------------------

bool TFrmVendasCaixa::EhDesteFormulario(QObject* objeto) const {
    auto* w = qobject_cast<QWidget*>(objeto);
    // isAncestorOf looks only inside one window, so keys typed in a dialog opened over this screen
    // are left alone, even though the dialog has this window as its parent.
    return w && (w == this || isAncestorOf(w));
}

bool TFrmVendasCaixa::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.MenGerente && evento->type() == QEvent::MouseButtonRelease) {
        MenGerenteClick();
        return true;
    }
    if (evento->type() != QEvent::KeyPress || !EhDesteFormulario(objeto))
        return QDialog::eventFilter(objeto, evento);
    // A key a control leaves unused travels up to its parents: the window
    // looks at it once, where it was first delivered.
    QWidget* alvo = focusWidget() ? focusWidget() : this;
    if (objeto != alvo)
        return QDialog::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const int key = tecla->key();
    // The shortcuts of the whole window come first. A false answer, as for Enter or F3, leaves the
    // key to the edits below.
    if (FormKeyDown(key, tecla->modifiers()))
        return true;
    const QChar c = tecla->text().isEmpty() ? QChar() : tecla->text().at(0);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Esc has to be caught here as well: left to QDialog it would close the sale screen instead of
    // being handled by the small number panel.
    if (objeto == ui.EdtAuxVenda && (enter || key == Qt::Key_Escape)) {
        EdtAuxVendaKeyDown(key);
        return true;
    }
    if (objeto == ui.EdtCodBarra) {
        if (enter || key == Qt::Key_F3) {
            EdtCodBarraKeyDown(key);
            return true;
        }
        // Returning true swallows the character, so the edit does not receive it.
        if (!c.isNull() && !EdtCodBarraKeyPress(c))
            return true;
    } else if (objeto == ui.EdtQuant || objeto == ui.EdtDescontoItem) {
        if (enter) {
            objeto == ui.EdtQuant ? EdtQuant1KeyDown(key) : EdtDescontoItemKeyDown(key);
            return true;
        }
        // Quantity and discount take digits and a comma, so neither a minus sign nor a point can
        // be typed. Keys without text pass, which keeps Home, End and the like working.
        const bool aceito = c.isNull() || c == QChar(8) || c == u',' || c.isDigit() ||
                            key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                            key == Qt::Key_Left || key == Qt::Key_Right;
        if (!aceito)
            return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

bool TFrmVendasCaixa::EdtCodBarraKeyPress(QChar Key) const {
    // In this mode the line also takes names, because EdtCodBarraKeyDown sends a text that is no
    // number to the product search.
    if (AbreBuscaProdutoSempre)
        return true;
    const ushort u = Key.unicode();
    // Control codes that arrive as text are let through, among them 8 for Backspace, 3 for Ctrl+C,
    // 22 for Ctrl+V and 24 for Ctrl+X. Refusing them would disable erasing and the clipboard.
    if (u == 8 || u == 3 || u == 4 || u == 22 || u == 24)
        return true;
    return Key == u'*' || Key == u',' || Key == u'/' || Key.isDigit() || Key == u'P' ||
           Key == u'Q' || Key == u'p' || Key == u'q';
}

bool TFrmVendasCaixa::SemDocumento() const {
    // Stricter than asking for CodVendaAtual alone: a loaded pre-sale, quotation, service order or
    // customer tab counts as work in progress even before its sale has been opened.
    return CodPreVenda == 0 && CodOrcamento == 0 && CodOrdemServico == 0 && CodVendaAtual == 0 &&
           CodContaCliente == 0;
}

void TFrmVendasCaixa::VendaAberta() {
    MostraMensagem(QStringLiteral("Venda Aberta!"), Aviso, Info);
}

bool TFrmVendasCaixa::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    // True means the key is used up, even when its action was refused with a message or silently,
    // so that it does not reach the edits. Combinations with Ctrl and Alt are tested before the
    // plain function keys.
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    const bool alt = Shift.testFlag(Qt::AltModifier);
    if (ctrl && Key == Qt::Key_L) {
        if (AbreJanela(QStringLiteral("TFrmDadosClienteAvulso")))
            ui.info2->setText(QStringLiteral("Cliente : ") + NomeClienteVenda);
        return true;
    }
    if (ctrl && Key == Qt::Key_G) {
        // The drawer routine belongs to the closing side; without it the key does nothing.
        if (JanelaRegistrada(QStringLiteral("AbreGaveta"))) {
            QMessageBox caixa(QMessageBox::Question, QStringLiteral("Abrir Gaveta"),
                              QStringLiteral("Confirma abertura da gaveta?"),
                              QMessageBox::Yes | QMessageBox::No);
            if (velk::ExecModal(caixa) == QMessageBox::Yes)
                AbreJanela(QStringLiteral("AbreGaveta"), IndiceGaveta);
        }
        return true;
    }
    if (alt && (Key == Qt::Key_P || Key == Qt::Key_Y)) {
        if (SemDocumento()) {
            // The new instance needs only to see an argument; the stored
            // password is never put on a command line, where every user of
            // the computer could read it.
            const velk::ResultadoProcesso r =
                velk::IniciaPrograma(QStringLiteral("VELK_NFCe.exe"),
                                     {NomeUsuarioLogado, QString(), QString::number(CodEmpresa)});
            if (!r.iniciado)
                GravaLog(QStringLiteral("Segunda instância não iniciada: ") + r.erro);
        }
        return true;
    }
    if (ctrl && Key == Qt::Key_A) {
        AbreJanela(QStringLiteral("TFrmEntradaValores"), 1);
        return true;
    }
    if (ctrl && Key == Qt::Key_S) {
        AbreJanela(QStringLiteral("TFrmEntradaValores"), 0);
        return true;
    }
    if (ctrl && Key == Qt::Key_M) {
        fProdutocomIMEI = !fProdutocomIMEI;
        return true;
    }
    if (ctrl && (Key == Qt::Key_P || Key == Qt::Key_R)) {
        if (!SemDocumento()) {
            VendaAberta();
            return true;
        }
        const bool dav = Key == Qt::Key_P;
        ui.PanelAuxVenda->show();
        ui.LabelAuxVenda->setText(dav ? QStringLiteral("Número da DAV")
                                      : QStringLiteral("Número do Orçamento"));
        // The property records what kind of number is being asked for, 0 for a DAV and 1 for a
        // quotation; both share the same panel and edit.
        ui.EdtAuxVenda->setProperty("Tag", dav ? 0 : 1);
        ui.EdtAuxVenda->clear();
        ui.EdtAuxVenda->setFocus();
        return true;
    }
    if (ctrl && Key == Qt::Key_O) {
        AbreJanela(QStringLiteral("TFrmConsProdCodBarra"));
        return true;
    }
    if (ctrl && Key == Qt::Key_D) {
        if (!SemDocumento())
            VendaAberta();
        else
            AbreJanela(ConectadoVELK ? QStringLiteral("TFrmConsOrcamentoVelk")
                                     : QStringLiteral("TFrmConsOrcamento"));
        return true;
    }
    if (ctrl && Key == Qt::Key_I) {
        if (DM && !DM->PastaArqVends.isEmpty() && !SemDocumento())
            VendaAberta();
        return true;
    }
    if (alt && Key == Qt::Key_V) {
        // The seller can be changed only between sales; with a sale open or a total on the screen
        // the key just gives the notice.
        if (CodVendaAtual == 0 && TotalVenda.EhZero())
            SelecionaVendedor(true);
        else
            VendaAberta();
        return true;
    }
    switch (Key) {
    case Qt::Key_F1:
        if (CodVendaAtual < 1) {
            // Has to be set before close(): FormClose ends the whole program when Tag is 0, and
            // with any other value only this window goes away.
            Tag = 4;
            if (FrmPadraoNFCe)
                FrmPadraoNFCe->MarcaVenZero(VendeEstoqueNegativo);
            close();
        } else {
            VendaAberta();
        }
        return true;
    case Qt::Key_F2:
        BuscaCliente();
        // A customer chosen in the middle of a sale has to be written to the VENDAS row as well,
        // because that row was created with the previous one.
        if (CodVendaAtual > 0)
            AtualizaClienteDaVenda(true);
        return true;
    case Qt::Key_F3:
        // Handled by the entry line when it has the focus.
        return false;
    case Qt::Key_F4:
    case Qt::Key_F5:
        if (DescontoItemVendaAtivo) {
            // F4 takes the discount as an amount and F5 as a percentage; DescontoDoItemAtual reads
            // the choice from TipoDescontoItem. The edit is normally locked, so it is opened here,
            // and it is locked again on Enter or by LimpaProduto.
            const bool valor = Key == Qt::Key_F4;
            TipoDescontoItem = valor ? QStringLiteral("$") : QStringLiteral("%");
            ui.DescSimb->setText(valor ? QStringLiteral("R$") : QStringLiteral("%"));
            ui.EdtDescontoItem->setReadOnly(false);
            ui.EdtDescontoItem->setFocusPolicy(Qt::StrongFocus);
            ui.EdtDescontoItem->setFocus();
        }
        return true;
    case Qt::Key_F6:
        CancelaItemTecla(false);
        return true;
    case Qt::Key_F7:
        CancelaVendaTecla(false);
        return true;
    case Qt::Key_F8:
        if (CodVendaAtual == 0) {
            AbreJanela(QStringLiteral("TFrmGerenciador"));
            // The manager may have sent what was pending: the notice follows.
            ExibeAvisoNotasPendentes();
        } else
            VendaAberta();
        return true;
    case Qt::Key_F9:
        // The quantity is locked outside this key. EdtQuant1KeyDown locks it again after a valid
        // entry, and LimpaProduto does so when the item ends.
        ui.EdtQuant->setReadOnly(false);
        ui.EdtQuant->setFocusPolicy(Qt::StrongFocus);
        ui.EdtQuant->setFocus();
        ui.EdtQuant->selectAll();
        return true;
    case Qt::Key_F10: {
        TfrmAtalhos atalhos(this);
        velk::ExecModal(atalhos);
        return true;
    }
    case Qt::Key_F11:
        FechaVendaTecla(false);
        return true;
    default:
        return false;
    }
}

// ---- Entry line -----------------------------------------------------------------

void TFrmVendasCaixa::VerificaRetaguarda() {
    // Nothing happens on a terminal that uses no ServidorVELK, or while the connection answers.
    // Otherwise the user is told and the process is ended, so this must run before the calling
    // handler starts work that should not be cut off.
    if (!ServidorVELK || (DMVELK && DMVELK->ConexaoVELK()))
        return;
    MostraMensagem(QStringLiteral("Não foi possível conectar ao SERVIDOR VELK!\r\rVerifique se "
                                  "este pc esta conectado na mesma REDE do SERVIDOR do "
                                  "VELK;\rVerifique se o SERVIDOR do VELK esta ligado e conectado "
                                  "na REDE;\rVerifique se o Firebird esta rodando em ambos os "
                                  "pcs;\rO VELK NFC-e será finalizado!"),
                   QStringLiteral("Sem conexão com VELK - x001"), Erro);
    velk::FinalizaProcesso(0);
}

// Gives the entry line back and keeps its text, unlike LimpaProduto, which clears the item. With
// `selecionar` the text is marked, so the next scan overwrites it. The edit is enabled before
// setFocus because a disabled widget cannot take the focus.
void TFrmVendasCaixa::Recusa(bool selecionar) {
    ui.EdtCodBarra->setEnabled(true);
    ui.EdtCodBarra->setFocus();
    if (selecionar)
        ui.EdtCodBarra->selectAll();
}

void TFrmVendasCaixa::AbreBuscaProdutos() {
    // Without ConsultarProduto neither F3, the icon nor a typed name opens the search. Which of
    // the two windows appears depends on whether the back office is connected.
    if (!ConsultarProduto)
        return;
    AbreJanela(ConectadoVELK ? QStringLiteral("TFrmConsProdVelk") : QStringLiteral("TFrmConsProd"),
               0);
}

void TFrmVendasCaixa::EdtCodBarraKeyDown(int Key) {
    if (Key == Qt::Key_F3) {
        AbreBuscaProdutos();
        return;
    }
    VerificaRetaguarda();
    // Checked before the text is read, so with an expired certificate no sale is opened and no
    // item is added.
    if (CertificadoVencido) {
        MostraMensagem(QStringLiteral("Certificado Digital vencido!\r\rAtualize o Certificado "
                                      "Digital para continuar!"),
                       QStringLiteral("NFC-e ") + VersaoBanco, Erro);
        ui.EdtCodBarra->setFocus();
        return;
    }
    if (ui.EdtCodBarra->text().trimmed().isEmpty()) {
        Recusa();
        return;
    }
    ui.EdtCodBarra->setText(ui.EdtCodBarra->text().remove(QStringLiteral(",,")));
    const QString texto = ui.EdtCodBarra->text().trimmed();
    if (AbreBuscaProdutoSempre && !texto.startsWith(QStringLiteral("pq")) &&
        !texto.startsWith(QStringLiteral("PQ"))) {
        // A text that starts with "pq" skips this branch, as it is left to InterpretaEntrada.
        // Without a quantity in the text 1 is used here, not the content of EdtQuant.
        const auto livre = velk::SeparaQuantidadeCodigo(texto, Currency::DeInteiro(1));
        if (!livre)
            return;
        QuantidadeBusca = livre->Quantidade;
        bool inteiro = false;
        livre->Codigo.trimmed().toLongLong(&inteiro);
        // A code that reads as a whole number goes on to the direct lookup. Anything else, an
        // empty code included, opens the search window, with the quantity waiting in
        // QuantidadeBusca.
        if (!inteiro) {
            AbreBuscaProdutos();
            return;
        }
    }
    const velk::TEntradaLinha entrada = velk::InterpretaEntrada(texto, PQSempre);
    if (!entrada.Aceita) {
        Recusa();
        return;
    }
    // The two prompts add up: one requested earlier stays on until LimpaProduto resets it. The
    // typed total below is different and is replaced by what this entry says.
    InformarPreco = InformarPreco || entrada.InformarPreco;
    InformarQuantidade = InformarQuantidade || entrada.InformarQuantidade;
    ValorTotalInformado = entrada.ValorTotalInformado;
    ui.EdtCodBarra->setText(entrada.Texto);
    // While the terminal database cannot be reached the item waits on the
    // entry line; the open sale stays as it is.
    if (!DM->ConfereConexao()) {
        Recusa(true);
        return;
    }
    // Locked while the item is being worked on, so that a second scan cannot change the text. The
    // ways out of the steps that follow unlock it again through Recusa or LimpaProduto.
    ui.EdtCodBarra->setEnabled(false);
    // AbreVenda answers true when the sale could not be opened. Thanks to the order of the
    // conditions it is called only when there is no sale and the total shown is zero.
    if (CodVendaAtual == 0 && ValorCampo(ui.EdtTotalVenda->text()).EhZero() && AbreVenda()) {
        Recusa();
        return;
    }
    BuscaProduto();
}

// ---- Opening a sale -------------------------------------------------------------

bool TFrmVendasCaixa::AbreVenda() {
    // The answer is inverted: true says that no sale was opened and the caller has to refuse the
    // item. The payment form is asked for first only in a sale that does not come from a pre-sale,
    // quotation or service order.
    if (CodPreVenda <= 0 && CodOrcamento <= 0 && CodOrdemServico <= 0 &&
        IniciarVendasFormaPagamento) {
        TFrmFormasPagamento formas(this);
        velk::ExecModal(formas);
    }
    if (SelecionaCliente) {
        BuscaCliente();
        ui.info2->setText(QStringLiteral("Cliente : ") + NomeClienteVenda);
    }
    // BuscaPadroes leaves the name empty, so a sale for the default customer reads it here by its
    // code. A name that is already set is kept.
    if (NomeClienteVenda.isEmpty()) {
        Passo(QStringLiteral("Erro ao buscar os dados do cliente!"), [](QSqlDatabase& db) {
            const QSqlRecord c = Registro(
                db,
                QStringLiteral("SELECT COD_CLI, NOME_CLI, ENDRES_CLI, CNPJ_CLI, CIDRES_CLI, "
                               "ESTRES_CLI FROM CLIENTE WHERE COD_CLI = :COD"),
                {{"COD", CodClienteVenda}});
            if (c.isEmpty())
                return;
            NomeClienteVenda = Campo(c, "NOME_CLI").toString().trimmed().left(60);
            CNPJClienteVenda = Campo(c, "CNPJ_CLI").toString().trimmed();
            // The address is put together only for a customer with a document number; without one
            // it stays as it was.
            if (!CNPJClienteVenda.isEmpty())
                EnderecoClienteVenda =
                    Campo(c, "ENDRES_CLI").toString().trimmed() + QStringLiteral(" - ") +
                    Campo(c, "CIDRES_CLI").toString().trimmed() + QStringLiteral("- ") +
                    Campo(c, "ESTRES_CLI").toString().trimmed();
        });
    }
    // Stands before AbreCupom, so giving up here leaves no sale behind that would have to be
    // cancelled.
    if (IdentificaConsumidor())
        return true;
    NumeroCOO = 0;
    NumeroCCF = 0;
    // Set before the result is known. If the opening fails the flag stays false, and
    // FormCloseQuery corrects it because the total is zero.
    CaixaLivre = false;
    CodVendaAtual = AbreCupom(NumeroCOO, NumeroCCF, CERVenda, CodClienteVenda, CodVendedorVenda,
                              CodTipoVenda, 0);
    bool falhou = true;
    if (CodVendaAtual >= 1) {
        for (const QString& linha : velk::CabecalhoItens())
            ui.MemoItens->appendPlainText(linha);
        PagamentosRegistrados = false;
        falhou = false;
    } else {
        // An answer below 1 is a failure. It is brought to 0 because other places compare with 0
        // to see that no sale is open.
        CodVendaAtual = 0;
    }
    // The amounts of the previous sale are dropped whether or not the opening succeeded, so they
    // cannot leak into the next attempt.
    TotalVenda = {};
    TotalPagoVenda = {};
    AjusteSubtotal = {};
    DescontoFechamento = {};
    IniciaPagamentos();
    // The number is only for the label. When it cannot be read the label stays without it and the
    // sale goes on.
    QString numero;
    try {
        numero =
            QString::number(DM->RetornaIntegerTabela("NFCE_NUMERO", "CAIXA", CodCaixa, "COD_CAI"));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Número da venda: ") + TextoErro(e));
    }
    ui.Info1->setText(QStringLiteral("Venda : ") + numero);
    return falhou;
}

void TFrmVendasCaixa::IniciaPagamentos() {
    PagamentosEfetuados.Inicia();
}

// ---- Lookup ---------------------------------------------------------------------

void TFrmVendasCaixa::ProdutoNaoCadastrado() {
    AbreJanela(QStringLiteral("TFrmProdutoNaoCadastrado"));
}

void TFrmVendasCaixa::BuscaProduto() {
    // 1. Quantity and code.
    const QString entrada = ui.EdtCodBarra->text().trimmed();
    if (entrada.isEmpty())
        return Recusa();
    // EdtQuant supplies the quantity for a code entered without one, so a quantity typed with F9
    // applies to the next scan. If it cannot be read, 1 is used.
    const Currency quantidadeAtual =
        velk::ValorDigitado(ui.EdtQuant->text()).value_or(Currency::DeInteiro(1));
    const auto separado = velk::SeparaQuantidadeCodigo(entrada, quantidadeAtual);
    // Codes of more than 14 characters are refused, as are entries that cannot be split into
    // quantity and code.
    if (!separado || separado->Codigo.isEmpty() || separado->Codigo.size() > 14)
        return Recusa();
    const Currency q = separado->Quantidade;
    // A limit of zero switches the check off. Here the cashier may confirm a larger quantity,
    // whereas EdtQuant1KeyDown refuses it outright.
    if (QuantMaximaVendas > Currency() && q > QuantMaximaVendas &&
        !MostraMensagem(QStringLiteral("Uma quantidade superior a ") +
                            velk::FormataValor(QuantMaximaVendas, 0) +
                            QStringLiteral(" itens foi informada, deseja continuar?"),
                        QStringLiteral("QUANTIDADE"), QStringLiteral("PERGUNTA")))
        return Recusa();
    ui.EdtQuant->setText(q.ParaTextoBr(4, false, velk::Arredondamento::MeioAcima));
    ui.EdtCodBarra->setText(RetiraMascara(separado->Codigo));

    // 2. The product, in at most two passes (the second reads a scale label).
    const int zeros = ColocaZeros ? NumZeros : 0;
    const int tamanhoCodigo = TamanhoCodigoBalanca > 0 ? TamanhoCodigoBalanca : 4;
    QSqlRecord p;
    // Whether the product found has serial numbers to choose from, read in
    // the lookup's transaction; the error of that read, if any.
    bool temSerie = false;
    QString erroSerie;
    bool etiqueta = false;
    Currency valorEtiqueta;
    // The first pass takes the code as it stands. Only a text of 13 characters beginning with 2
    // that matched nothing gets a second pass, in which it is split as a scale label. A miss there
    // ends in ProdutoNaoCadastrado, so there is no third pass.
    for (int passo = 1; p.isEmpty(); ++passo) {
        const QString e = ui.EdtCodBarra->text().trimmed();
        const bool comoEtiqueta = e.size() == 13 && e.startsWith(u'2');
        QString codigo = e;
        if (passo == 2) {
            // Takes the product code and a value out of the label. Whether the value is a price or
            // a quantity is decided in part 5 by PrecoPesoBalanca.
            const auto lida = velk::LeEtiquetaBalanca(e, tamanhoCodigo, PrecoPesoBalanca, zeros);
            if (!lida) {
                LimpaProduto();
                return ProdutoNaoCadastrado();
            }
            codigo = lida->Codigo;
            valorEtiqueta = lida->Valor;
            etiqueta = true;
        } else if (e.size() != 13 && codigo.size() > 7) {
            // Applies to codes of 8 to 12 or of 14 characters. Up to 7 characters it is taken as a
            // product code and left as typed, unless BuscarSempreCodBarras pads it next.
            codigo = velk::ZerosEsquerda(codigo, zeros);
        }
        // Padding can lengthen a short code to 8 characters or more, which makes the query below
        // look for it as a barcode instead of a COD_PRO.
        if (BuscarSempreCodBarras)
            codigo = velk::ZerosEsquerda(codigo, zeros);
        // A text of this form may be a scale label rather than a barcode, so it is not checked or
        // imported as it stands. In the second pass the code taken from the label goes through the
        // check.
        if (!(codigo.size() == 13 && codigo.startsWith(u'2'))) {
            // Reset before the check, so that the result for an earlier product does not refuse
            // this one.
            DadosFiscaisCompletos = true;
            ProdutoAtivo = true;
            CamposFiscaisFaltantes.clear();
            if (VerificaDadosFiscaisProduto(codigo)) {
                AtualizaProdutoVELK(codigo, true);
            } else if (const int embalado = ProdutoDaEmbalagem(codigo); embalado > 0) {
                // A package barcode is no barcode of the product itself: the
                // product it packs is the one checked and refreshed, its
                // stock too, as when it is scanned by its own code, so that
                // the box is counted against the stock on hand.
                DadosFiscaisCompletos = true;
                ProdutoAtivo = true;
                const QString produto = QString::number(embalado);
                if (VerificaDadosFiscaisProduto(produto))
                    AtualizaProdutoVELK(produto, true);
            } else {
                // Comes before the query below, so that a product stored by this call can be found
                // in the same pass.
                ImportaProdutoVELK(codigo);
            }
            if (!DadosFiscaisCompletos || !ProdutoAtivo) {
                LimpaProduto();
                return ProdutoNaoCadastrado();
            }
        }
        try {
            QSqlDatabase db = DM->IBDatabase.Banco();
            auto t = NovaTransacao(db);
            p = Registro(db, codigo.size() < 8 ? SqlPorCodigo : SqlPorBarras,
                         {{codigo.size() < 8 ? "codbar" : "CODBAR", codigo}});
            // Reset for each lookup; otherwise the content of a box scanned earlier would multiply
            // a single unit.
            QuantidadeEmbalagem = Currency::DeInteiro(1);
            if (p.isEmpty()) {
                p = Registro(db, SqlPorEmbalagem, {{"CODBAR", codigo}});
                if (!p.isEmpty())
                    QuantidadeEmbalagem = ValorMonetario(Campo(p, "QUANT"));
            }
            if (!p.isEmpty()) {
                // Serial numbers with an empty NFCE are the ones still free. The inner handler
                // keeps a failure here from being taken for a failed product lookup.
                try {
                    temSerie =
                        !Registro(db,
                                  QStringLiteral("SELECT FIRST 1 ID FROM PRODUTO_SERIE "
                                                 "WHERE NFCE IS NULL AND COD_PRO = :COD_PRO"),
                                  {{"COD_PRO", Campo(p, "COD_PRO").toInt()}})
                             .isEmpty();
                } catch (const std::exception& ex) {
                    erroSerie = TextoErro(ex);
                }
            }
            t->Commit();
        } catch (const std::exception& ex) {
            GravaLog(QStringLiteral("Erro ao buscar o produto: ") + TextoErro(ex));
            return Recusa();
        }
        if (!p.isEmpty())
            break;
        if (!(comoEtiqueta && passo == 1)) {
            LimpaProduto();
            return ProdutoNaoCadastrado();
        }
    }

    // 3. Checks.
    const int codPro = Campo(p, "COD_PRO").toInt();
    // Refused instead of sold without its number: after a failed read it is not known whether the
    // product needs one.
    if (!erroSerie.isEmpty()) {
        GravaLog(QStringLiteral("Erro ao buscar os números de série: ") + erroSerie);
        return Recusa(true);
    }
    if (temSerie) {
        // Emptied before the window opens, so that an empty value afterwards means that nothing
        // was chosen and the number of an earlier item cannot slip in.
        NumeroSerieItem.clear();
        CodProdutoSerie = codPro;
        TfrmSelSerie serie(this);
        velk::ExecModal(serie);
        if (NumeroSerieItem.trimmed().isEmpty())
            return Recusa(true);
    }
    const QString descCupom = Campo(p, "DESC_CUPOM").toString().trimmed();
    const Currency valorPro = ValorMonetario(Campo(p, "VALOR_PRO"));
    const Currency promocao = ValorMonetario(Campo(p, "PROMOCAO_PRO"));
    if (descCupom.isEmpty()) {
        MostraMensagem(QStringLiteral("Produto sem descrição!"), TituloVELK(), Erro);
        return Recusa(true);
    }
    if (valorPro < promocao) {
        MostraMensagem(QStringLiteral("Preço Promocional maior que o Preço de Venda!"),
                       TituloVELK(), Info);
        return Recusa(true);
    }
    DescricaoItem = descCupom;
    if (!NumeroSerieItem.trimmed().isEmpty())
        DescricaoItem += QStringLiteral(" - NS: ") + NumeroSerieItem.trimmed();
    const QString barras = Campo(p, "CODIGO_BARRA_PRO").toString().trimmed();
    // Products registered without a barcode carry the text SEM GTIN. For those the item list shows
    // the internal product code instead.
    CodigoItem = barras == u"SEM GTIN" ? QString::number(codPro) : barras;
    ui.PanelNomeProduto->setText(DescricaoItem.left(34));
    if (valorPro.EhZero()) {
        MostraMensagem(QStringLiteral("Produto sem Valor."), QStringLiteral("Sem valor"), Erro);
        LimpaProduto();
        return;
    }

    // 4. Price, with the promotion of its days.
    CodProdutoItem = codPro;
    const QDate hoje = velk::Hoje();
    // A missing start or end date leaves that side of the promotion open: yesterday or tomorrow
    // takes its place, so today always passes. Both end days count, so a promotion that starts and
    // ends today is valid today.
    const QDate inicio =
        Campo(p, "DATA_PRO_INI").isNull() ? hoje.addDays(-1) : Campo(p, "DATA_PRO_INI").toDate();
    const QDate fim =
        Campo(p, "DATA_PRO_FIM").isNull() ? hoje.addDays(1) : Campo(p, "DATA_PRO_FIM").toDate();
    ItemPromocao = promocao > Currency() && inicio <= hoje && hoje <= fim;
    PrecoItem = ItemPromocao ? promocao : valorPro;
    ui.EdtValorUnitario->setText(velk::FormataValor(PrecoItem, 2));

    // 5. Quantity from the scale label. A label that carries a price sells
    // the item at that price, as a value typed before "/" does.
    if (etiqueta && PrecoPesoBalanca == 0)
        ValorTotalInformado = valorEtiqueta;
    // With PrecoPesoBalanca at 0 the label carries a price and the quantity follows from it: a
    // label of 10,00 at a unit price of 20,00 gives 0,5. With other settings the value in the
    // label is itself the quantity.
    if (etiqueta)
        ui.EdtQuant->setText((PrecoPesoBalanca == 0 ? velk::QuantidadeDoTotal(
                                                          valorEtiqueta, PrecoItem, TruncarValores)
                                                    : valorEtiqueta)
                                 .ParaTextoBr(4, false));

    // 6. Weighed products: the scale, or a supervisor for a typed quantity.
    const int cfop = Campo(p, "CFOP_VENDAS_CF_EST").toInt();
    // Labelled items have been weighed already and skip this part, as do the three CFOP codes. A
    // quantity other than 1 counts as typed by hand and needs the supervisor; exactly 1 opens the
    // scale.
    if (Flag(Campo(p, "PRODUTO_PESADO_PRO")) && IndiceBalanca >= 1 && IndiceBalanca <= 6 &&
        !etiqueta && cfop != 5656 && cfop != 5657 && cfop != 5920) {
        if (ValorCampo(ui.EdtQuant->text()) != Currency::DeInteiro(1)) {
            // Cleared first, so that a release given for something else does not count. The window
            // has to set it again for the item to go on.
            LiberacaoSupervisor = false;
            TFrmSenhaLiberaVenda libera(this);
            libera.Tag = 3;
            velk::ExecModal(libera);
            if (!LiberacaoSupervisor)
                return Recusa();
        } else {
            // The weighing window answers the weight in ten-thousandths of a
            // kilogram; 0 or less is a failed reading.
            const int peso = AbreJanela(QStringLiteral("TfrmBalanca")).value_or(0);
            if (peso <= 0) {
                // The quantity goes back to 1, because another value would make the next attempt
                // ask for the supervisor instead of the scale.
                ui.EdtQuant->setText(QStringLiteral("1"));
                return Recusa();
            }
            // The integer has four implied decimals, so an answer of 12500 is 1.25 kg.
            ui.EdtQuant->setText(Currency::DeEscalado(peso).ParaTextoBr(4, false));
        }
    }

    // 7. Item values.
    QuantidadeItem = ValorTotalInformado > Currency()
                         ? velk::QuantidadeDoTotal(ValorTotalInformado, PrecoItem, TruncarValores)
                         : ValorCampo(ui.EdtQuant->text())
                               .Multiplica(QuantidadeEmbalagem, velk::Arredondamento::MeioAcima);
    // Kept as the bare number typed. Whether it is an amount or a percentage is worked out in
    // DescontoDoItemAtual, so a percentage follows a quantity or price that the prompt changes
    // later.
    DescontoItem = ValorCampo(ui.EdtDescontoItem->text());
    GrupoIcmsItem = Campo(p, "ICMS_CF_EST").toInt();
    // The column DESCRICAO is P.REF under the alias given in ColunasProduto. Its first two
    // characters serve as the unit, with UN when it is empty.
    UnidadeItem = Campo(p, "DESCRICAO").toString().trimmed().left(2);
    if (UnidadeItem.isEmpty())
        UnidadeItem = QStringLiteral("UN");
    const QString foto = Campo(p, "CAMINHO_FOTO_PRO").toString().trimmed();
    if (!foto.isEmpty() && QFileInfo::exists(velk::MapeiaCaminho(foto)))
        MostraFoto(foto);
    else
        MostraFotoEmpresa();

    // 8. Item total shown: what the list will add for it.
    ui.EdtTotalItem->setText(velk::FormataValor(
        TotalQuantidadePreco(QuantidadeItem, PrecoItem, TruncarValores) - DescontoDoItemAtual(),
        2));

    // 9. Store.
    if (MultiLoja) {
        // The choice has to come before the stock check, which uses EstoqueLojaItem when there are
        // several stores. An empty LojaItem afterwards means that no store was picked.
        LojaItem.clear();
        CodProdutoLoja = CodProdutoItem;
        TfrmSelLoja loja(this);
        velk::ExecModal(loja);
        if (LojaItem.trimmed().isEmpty())
            return Recusa(true);
    }

    // 10. Stock.
    if (EstoqueInsuficiente(QuantidadeItem)) {
        LimpaProduto();
        return;
    }
    BuscaIndice();
}

bool TFrmVendasCaixa::EstoqueInsuficiente(Currency quantidade) {
    if (VendeEstoqueNegativo)
        return false;
    const Currency estoque =
        MultiLoja ? EstoqueLojaItem : DM->BuscaEstoqueProduto(CodProdutoItem, CodEmpresa);
    // What the open sale already holds counts as taken. With 10 in stock and 4 in the sale, 6 more
    // leave exactly 0 and are accepted, while 7 are refused.
    if (estoque - quantidade - DM->BuscaEstoqueVenda(CodVendaAtual, CodProdutoItem) >= Currency())
        return false;
    MostraMensagem(QStringLiteral("Verifique o estoque do produto."), QStringLiteral("Sem estoque"),
                   Erro);
    return true;
}

void TFrmVendasCaixa::AvisoEstoqueReserva(Currency quantidade) {
    if (!UsaEstoqueReserva)
        return;
    try {
        const Currency estoque =
            MultiLoja ? EstoqueLojaItem : DM->BuscaEstoqueProduto(CodProdutoItem, CodEmpresa);
        const Currency k = estoque - DM->BuscaEstoqueReservaProduto(CodProdutoItem, CodEmpresa);
        const Currency naVenda = DM->BuscaEstoqueVenda(CodVendaAtual, CodProdutoItem);
        const Currency reserva = DM->BuscaEstoqueReservaProduto(CodProdutoItem, CodEmpresa);
        // This only warns and does not stop the item. With a stock of 20 and a reserve of 5, k is
        // 15; with 10 in the sale and 6 more asked for, 15 is less than 16 and the box shows 5,00
        // as available. A product without a reserve gives no warning.
        if (k < naVenda + quantidade && reserva > Currency()) {
            // The stock can already be below the reserve, or the sale can hold more than k; the
            // cashier then sees 0 instead of a negative number.
            const QString mostrado = k < Currency() || k - naVenda < Currency()
                                         ? QStringLiteral("0")
                                         : velk::FormataValor(k - naVenda, 2);
            MostraMensagem(QStringLiteral("Estoque Reserva do produto atingido. VERIFIQUE!\r\r"
                                          "Estoque disponível: ") +
                               mostrado,
                           QStringLiteral("Estoque Reserva"), Erro);
        }
    } catch (const std::exception&) {
    }
}

// ---- Registering and writing ------------------------------------------------------

void TFrmVendasCaixa::BuscaIndice() {
    QString indice;
    Passo(QStringLiteral("Erro ao buscar o índice de ICMS"), [&indice](QSqlDatabase& db) {
        indice = Registro(db,
                          QStringLiteral("SELECT INDICE_ECF FROM INDICE_ECF WHERE COD_CAI = "
                                         ":CODCAI AND COD_EMP = :CODEMP AND COD_GRP = :CODGRP"),
                          {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}, {"CODGRP", GrupoIcmsItem}})
                     .value(0)
                     .toString()
                     .trimmed();
    });
    // The index depends on register, company and the product's ICMS group. A failed query leaves
    // the text empty as well, so the item is dropped in that case too.
    if (indice.isEmpty()) {
        MostraMensagem(QStringLiteral("Índice de ICMS não encontrado, verifique cadastro do "
                                      "produto!"),
                       QStringLiteral("ALIQUOTA ICMS"), Erro);
        LimpaProduto();
        return;
    }
    IndiceAliquotaItem = indice;
    // Zero means success. The item is written to the sale only after that, so a refusal in
    // RegistraProduto leaves the stored sale unchanged.
    if (RegistraProduto() != 0) {
        Recusa(true);
        return;
    }
    GravaProduto();
}

int TFrmVendasCaixa::RegistraProduto() {
    if (InformarPreco || InformarQuantidade) {
        // Tells the window what to ask for: 0 for price and quantity, 1 for the price only, 2 for
        // the quantity only. When the price is asked for, the discount is treated as an amount.
        const int tipo = InformarPreco && InformarQuantidade ? 0 : (InformarPreco ? 1 : 2);
        if (tipo != 2)
            TipoDescontoItem = QStringLiteral("$");
        // The prompt reads and writes back QuantidadeItem and PrecoItem.
        const Currency quantidade = QuantidadeItem;
        // Both values are kept for two cases: cancelling restores them, and a zero or negative
        // answer falls back to the one that was valid before.
        const Currency preco = PrecoItem;
        const auto resultado = AbreJanela(QStringLiteral("TfrmQuantidadePreco"), tipo);
        if (!resultado || *resultado != QDialog::Accepted) {
            QuantidadeItem = quantidade;
            PrecoItem = preco;
            LimpaProduto();
            return 1;
        }
        if (QuantidadeItem <= Currency())
            QuantidadeItem = quantidade;
        if (PrecoItem <= Currency())
            PrecoItem = preco;
        // An item sold for a value stays sold for it at the price typed.
        if (ValorTotalInformado > Currency())
            QuantidadeItem =
                velk::QuantidadeDoTotal(ValorTotalInformado, PrecoItem, TruncarValores);
    }
    // Checked only here, after the prompt, because quantity and price may have changed since
    // BuscaProduto showed the total.
    if (velk::DescontoMaiorQueTotal(QuantidadeItem, PrecoItem, DescontoDoItemAtual())) {
        MostraMensagem(QStringLiteral("Valor do desconto maior que o valor total do produto!"),
                       QStringLiteral("Desconto maior total"), Erro);
        LimpaProduto();
        return 1;
    }
    // BuscaProduto has checked the stock already, but the prompt may have raised the quantity
    // since then.
    if (EstoqueInsuficiente(QuantidadeItem)) {
        LimpaProduto();
        return 1;
    }
    AvisoEstoqueReserva(QuantidadeItem);
    return FormataItemECF();
}

void TFrmVendasCaixa::GravaProduto() {
    // VendeItem needs the new position, so it is counted up first and taken back when the write
    // fails. That way the numbering has no gap.
    ++OrdemItem;
    // An item the layer could not write is neither listed nor counted: the
    // customer must never pay for an item missing from the receipt. The
    // discount goes as the amount the list shows: an item sold for a value
    // carries its adjustment in it.
    if (!VendeItem(CodVendaAtual, CodProdutoItem, OrdemItem, CodVendedorVenda, 0, 0, QuantidadeItem,
                   PrecoItem, DescontoDoItemAtual(), QStringLiteral("$"), ItemPromocao)) {
        --OrdemItem;
        LimpaProduto();
        return;
    }
    ImprimeNoMemo();
}

void TFrmVendasCaixa::ImprimeNoMemo() {
    // The gross line as the receipt carries it; an item sold for a value
    // nets that value through its discount.
    TotalItem = velk::TotalQuantidadePreco(QuantidadeItem, PrecoItem, TruncarValores);
    velk::TLinhaItem linha;
    linha.Ordem = OrdemItem;
    linha.Codigo = CodigoItem;
    linha.CodProduto = CodProdutoItem;
    linha.Descricao = DescricaoItem;
    linha.Promocao = ItemPromocao;
    linha.Quantidade = QuantidadeItem;
    linha.Unidade = UnidadeItem;
    linha.Preco = PrecoItem;
    linha.Total = TotalItem;
    linha.Desconto = DescontoDoItemAtual();
    for (const QString& l : velk::LinhasItem(linha))
        ui.MemoItens->appendPlainText(l);
    // The list shows gross amount and discount separately, while the running total grows by the
    // net. It has to be added before LimpaProduto clears the values DescontoDoItemAtual works
    // from.
    TotalVenda += TotalItem - linha.Desconto;
    ui.EdtTotalVenda->setText(velk::FormataValor(TotalVenda, 2));
    LimpaProduto();
    LiberacaoSupervisor = false;
}

Currency TFrmVendasCaixa::DescontoDoItemAtual() const {
    // The adjustment brings an item sold for a value back to exactly that value. A gross line of
    // 10,02 for a typed 10,00 adds 0,02 to the discount, so the line nets 10,00. Without a typed
    // value, or with a gross line at or below it, just the ordinary discount remains.
    const Currency desconto =
        velk::DescontoItemVenda(QuantidadeItem, PrecoItem, DescontoItem, TipoDescontoItem);
    const Currency ajuste =
        velk::TotalQuantidadePreco(QuantidadeItem, PrecoItem, TruncarValores) - ValorTotalInformado;
    if (ValorTotalInformado <= Currency() || ajuste <= Currency())
        return desconto;
    return desconto + ajuste;
}

// Ends the current item, listed or refused, and leaves the entry line empty and focused. It clears
// what was entered for that item; the open sale, its total and its item count stay.
void TFrmVendasCaixa::LimpaProduto() {
    InformarPreco = false;
    InformarQuantidade = false;
    fProdutocomIMEI = false;
    IMEIPRod.clear();
    NumeroSerieItem.clear();
    // A value typed before "/" belongs to its own item only.
    ValorTotalInformado = {};
    ui.EdtQuant->setText(QStringLiteral("1"));
    ui.EdtValorUnitario->clear();
    ui.EdtDescontoItem->clear();
    ui.EdtTotalItem->clear();
    // Locked and without focus, so that keys and scans go to the entry line until F4, F5 or F9
    // opens one of them.
    for (QLineEdit* e : {ui.EdtQuant, ui.EdtDescontoItem}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    LiberacaoSupervisor = false;
    MostraFotoEmpresa();
    ui.EdtCodBarra->setEnabled(true);
    ui.EdtCodBarra->clear();
    ui.EdtCodBarra->setFocus();
}

void TFrmVendasCaixa::MostraFoto(const QString& arquivo) {
    QPixmap foto(velk::MapeiaCaminho(arquivo));
    // A file that cannot be read as a picture gives a null pixmap; the area is then left blank
    // instead of keeping the previous product's photo.
    ui.Image->setPixmap(foto.isNull() ? QPixmap()
                                      : foto.scaled(ui.Image->size(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
}

void TFrmVendasCaixa::MostraFotoEmpresa() {
    if (FotoEmpresa.isEmpty())
        ui.Image->clear();
    else
        MostraFoto(FotoEmpresa);
}

// ---- Quantity and discount edits ----------------------------------------------------

void TFrmVendasCaixa::EdtQuant1KeyDown(int) {
    // The edit stays open until the quantity is valid. Text that cannot be read counts as 0 and
    // gets the same message as a zero.
    const Currency q = ValorCampo(ui.EdtQuant->text());
    if (q <= Currency()) {
        MostraMensagem(QStringLiteral("Quantidade para venda deve ser superior a zero!"),
                       QStringLiteral("Verifique a quantidade!"), Info);
        ui.EdtQuant->setFocus();
        return;
    }
    if (QuantMaximaVendas > Currency() && q > QuantMaximaVendas) {
        MostraMensagem(QStringLiteral("A Quantidade digitada ultrapassa o limite configurado!\r\r"
                                      "Quantidade máxima permitida: ") +
                           velk::FormataValor(QuantMaximaVendas, 0),
                       QStringLiteral("Verifique a quantidade!"), Erro);
        ui.EdtQuant->setFocus();
        return;
    }
    // The focus goes back to the entry line before the edit is locked, so the next scan lands
    // there.
    ui.EdtCodBarra->setFocus();
    ui.EdtQuant->setReadOnly(true);
    ui.EdtQuant->setFocusPolicy(Qt::NoFocus);
}

void TFrmVendasCaixa::EdtDescontoItemKeyDown(int) {
    if (ValorCampo(ui.EdtDescontoItem->text()) < Currency()) {
        ShowMessage(QStringLiteral("Desconto não pode ser negativo!"));
        ui.EdtDescontoItem->setText(QStringLiteral("0"));
        // Leaves before the lock below, so the edit stays open with 0 in it and another discount
        // can be typed.
        return;
    }
    ui.EdtCodBarra->setFocus();
    ui.EdtDescontoItem->setReadOnly(true);
    ui.EdtDescontoItem->setFocusPolicy(Qt::NoFocus);
}

// ---- Idle, defaults -----------------------------------------------------------------

void TFrmVendasCaixa::LimpaNovaVenda() {
    // Brings the screen back to the free register after a cancelled sale: document codes, totals,
    // payments, item counter and labels. A new variable that belongs to one sale has to be reset
    // here, or it carries over into the next.
    InformarPreco = false;
    InformarQuantidade = false;
    AdiantamentosRegistrados = false;
    InfoCliente.clear();
    NumeroNF = 0;
    ui.PanelAuxVenda->hide();
    CodFormaPadrao = DM->BuscaFormaPagamento(QStringLiteral("DN"));
    OrdemItem = 0;
    CodVendaAtual = 0;
    CodPreVenda = 0;
    CodOrcamento = 0;
    CodOrdemServico = 0;
    CodContaCliente = 0;
    DescontoPreVenda = {};
    DescontoOrcamento = {};
    SequenciaPreVenda = 0;
    SequenciaOrcamento = 0;
    PagamentosDocumento.clear();
    ParcelasDocumento.clear();
    NumeroCOO = 0;
    NumeroCCF = 0;
    TabelaPrecoVenda = 0;
    TotalPagoVenda = {};
    AjusteSubtotal = {};
    DescontoFechamento = {};
    DescontoItem = {};
    PagamentosEfetuados.Inicia();
    TotalVenda = {};
    TotalItem = {};
    // This flag is what lets FormCloseQuery close the window without a message.
    CaixaLivre = true;
    PagamentosRegistrados = false;
    LiberacaoSupervisor = false;
    ui.PanelNomeProduto->setText(QStringLiteral("CAIXA LIVRE"));
    ui.Info1->clear();
    ui.MemoItens->clear();
    ui.EdtTotalVenda->clear();
    LimpaDadosCliente();
    MostraFotoEmpresa();
    BuscaPadroes();
    // Comes last because it leaves the entry line enabled, empty and focused, ready for the next
    // code.
    LimpaProduto();
}

// Goes back to the default customer, price table and payment form without touching items or
// totals, which is why CancelaVendaTecla can use it when no sale is open. BuscaPadroes fills the
// two labels again after they are cleared.
void TFrmVendasCaixa::LimpaDadosCliente() {
    TabelaPrecoVenda = 0;
    ui.info2->clear();
    ui.info3->clear();
    CodFormaPadrao = DM->BuscaFormaPagamento(QStringLiteral("DN"));
    BuscaPadroes();
}

void TFrmVendasCaixa::BuscaPadroes() {
    const bool lido = Passo(QStringLiteral("Erro ao buscar os parametros"), [](QSqlDatabase& db) {
        const QSqlRecord r =
            Registro(db,
                     QStringLiteral("SELECT CLIENTE_PADRAO_VENDA, VENDEDOR_PADRAO_VENDA, "
                                    "TIPO_VENDA_PADRAO_VENDA FROM PARAMETROS WHERE COD_EMP = "
                                    ":COD"),
                     {{"COD", CodEmpresa}});
        CodClientePadrao = Campo(r, "CLIENTE_PADRAO_VENDA").toInt();
        CodClienteVenda = CodClientePadrao;
        CodTipoVenda = Campo(r, "TIPO_VENDA_PADRAO_VENDA").toInt();
        // A seller chosen earlier stays for the following sales. Only when there is none is the
        // default from PARAMETROS taken, and then it is remembered in CodVendedor.
        if (CodVendedor > 0)
            CodVendedorVenda = CodVendedor;
        else
            CodVendedor = CodVendedorVenda = Campo(r, "VENDEDOR_PADRAO_VENDA").toInt();
    });
    if (lido) {
        QString nome;
        Passo(QStringLiteral("Erro ao buscar os parametros"), [&nome](QSqlDatabase& db) {
            const QSqlRecord v =
                Registro(db, QStringLiteral("SELECT NOME_VEND FROM VENDEDOR WHERE COD_VEND = :COD"),
                         {{"COD", CodVendedorVenda}});
            nome = v.isEmpty() ? QString() : v.value(0).toString().trimmed();
        });
        // A seller without a name or without a row is replaced by code 1 under the label VENDAS,
        // so the sale does not go on with a code that was not found.
        if (nome.isEmpty()) {
            CodVendedor = CodVendedorVenda = 1;
            nome = QStringLiteral("VENDAS");
        }
        ui.Atendido->setText(QStringLiteral("Atendido por : \n") + nome);
    }
    try {
        ui.info2->setText(
            QStringLiteral("Cliente : ") +
            DM->RetornaStringTabela("NOME_CLI", "CLIENTE", false, CodClienteVenda, "COD_CLI")
                .trimmed());
        ui.info3->setText(
            QStringLiteral("Tipo venda : ") +
            DM->RetornaStringTabela("NOME_TPV", "TIPO_VENDA", false, CodTipoVenda, "COD_TPV")
                .trimmed());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar os parametros: ") + TextoErro(e));
    }
    // Emptied at the end although the label already shows the customer: the empty name is what
    // makes AbreVenda read the details from CLIENTE when the sale opens.
    CNPJClienteVenda.clear();
    NomeClienteVenda.clear();
    EnderecoClienteVenda.clear();
}

// ---- Closing the window ---------------------------------------------------------------

int TFrmVendasCaixa::ItensDaVenda() {
    int n = 0;
    Passo(QStringLiteral("Erro ao buscar os itens da venda"), [&n](QSqlDatabase& db) {
        n = Registro(db, QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = :COD"),
                     {{"COD", CodVendaAtual}})
                .value(0)
                .toInt();
    });
    return n;
}

bool TFrmVendasCaixa::FormCloseQuery() {
    // A sale opened by a scan whose item was then refused has no items. It is cancelled without a
    // question, so that it does not keep the window from closing.
    if (CodVendaAtual > 0 && ItensDaVenda() == 0) {
        try {
            CancelaTudo();
        } catch (const std::exception&) {
        }
    }
    // A zero total frees the register, which also covers an opening that failed after AbreVenda
    // had cleared the flag.
    if (TotalVenda.EhZero())
        CaixaLivre = true;
    if (CaixaLivre)
        return true;
    MostraMensagem(QStringLiteral("Venda Aberta!\r\rCancele (F7) ou Finalize (F11) a VENDA para "
                                  "continuar!"),
                   Aviso, Info);
    return false;
}

// On Esc QDialog calls reject, which would hide the window without a close event. Going through
// close() makes FormCloseQuery decide first.
void TFrmVendasCaixa::reject() {
    close();
}

void TFrmVendasCaixa::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
    // Calls the base class directly to end the modal loop; the override above would call close()
    // again.
    QDialog::reject();
}

void TFrmVendasCaixa::FormClose() {
    CancelaAtualizacao = true;
    LimpaPasta(velk::PastaPrograma() + QStringLiteral("/Temp"));
    Timer1.stop();
    RecadoGerente.stop();
    TROCA_MEN.stop();
    // A non-zero Tag means that the window was opened from, or is returning to, another part of
    // the program, which keeps running. With 0 the program ends together with the window.
    if (Tag != 0)
        return;
    // The backup is started only when the option is on and the clock is past 17:00, and before the
    // process is ended.
    if (AvisoBackupClose && velk::Agora().time() > QTime(17, 0))
        IniciaBackupVELK();
    velk::FinalizaProcesso(0);
}

// ---- Cancelling -----------------------------------------------------------------------

void TFrmVendasCaixa::CancelaTudo() {
    // Gives the source documents back so that they can be used again. With a Tag of 1 the tab to
    // release is the one in CodContaFaturada.
    const auto libera = [this] {
        CaixaLivre = true;
        if (CodPreVenda > 0)
            AbreJanela(QStringLiteral("AtualizaPreVenda"), 2);
        if (CodContaCliente > 0)
            AbreJanela(QStringLiteral("AtualizaContaCliente"), CodContaCliente);
        if (Tag == 1)
            AbreJanela(QStringLiteral("AtualizaContaCliente"), CodContaFaturada);
    };
    if (CodVendaAtual > 0) {
        // Has to run before CancelaVenda, because that ends in LimpaNovaVenda, which sets
        // CodPreVenda and CodContaCliente to 0. Afterwards there would be nothing left to release.
        libera();
        CancelaVenda();
        return;
    }
    if (CodPreVenda > 0)
        EstornaPagamentosECF();
    // Without an open sale the documents are released only when CancelaCupom answers 0.
    if (CancelaCupom() == 0)
        libera();
    if (DMVELK)
        DMVELK->IBDataVELK.Disconnect();
}

void TFrmVendasCaixa::CancelaVenda() {
    // The sale, its items and its cash movement change together: a
    // half-cancelled sale would still post its items.
    if (!Passo(QStringLiteral("Erro ao Cancelar a Venda"), [](QSqlDatabase& db) {
            // A closing whose receipt was refused stored the sale's money: it
            // never came in.
            VendaNaoEmitida(db, CodVendaAtual);
        }))
        return;
    // Reached only after the cancelling succeeded. After an error the sale stays on the screen and
    // can be cancelled again.
    LimpaNovaVenda();
}

void TFrmVendasCaixa::CancelaItemTecla(bool icone) {
    const int itens = CodVendaAtual > 0 ? ItensDaVenda() : 0;
    // A single item cannot be cancelled on its own, since that would leave a sale without items;
    // the cashier is told to cancel the sale. `icone` changes only the title of that message.
    if (itens >= 2) {
        ui.PanelNomeProduto->setText(QStringLiteral("CANCELANDO ITEM"));
        TFrmCancelaItem cancela(this);
        velk::ExecModal(cancela);
    } else if (itens == 0) {
        MostraMensagem(QStringLiteral("Nenhum item vendido!"), QStringLiteral("CANCELANDO ITEM"),
                       Erro);
    } else if (icone) {
        MostraMensagem(QStringLiteral("Venda com 1 Item, a venda deve ser cancelada!"),
                       QStringLiteral("CANCELANDO ITEM"), Erro);
    } else {
        MostraMensagem(QStringLiteral("Venda com 1 item, a venda deve ser cancelada!"), Aviso,
                       Erro);
    }
}

void TFrmVendasCaixa::CancelaVendaTecla(bool icone) {
    // With no sale open the key also serves to drop a customer chosen in advance and return to the
    // default one. The message that there is no sale may still follow.
    if (CodVendaAtual == 0 &&
        (CodClienteVenda != CodClientePadrao || (icone && CodClienteVenda == 1))) {
        try {
            LimpaDadosCliente();
        } catch (const std::exception&) {
        }
    }
    const auto abreSenha = [this] {
        ui.PanelNomeProduto->setText(QStringLiteral("CANCELANDO VENDA"));
        TFrmSenhaExcVenda senha(this);
        velk::ExecModal(senha);
    };
    if (CodVendaAtual == 0) {
        // The entry line is disabled while an item is being processed. In that state the icon
        // leads to the password window even though no sale has been opened yet.
        if (icone && !ui.EdtCodBarra->isEnabled())
            return abreSenha();
        MostraMensagem(QStringLiteral("Nenhuma venda em aberto!"), QStringLiteral("CANCELAR VENDA"),
                       Erro);
        return;
    }
    QMessageBox caixa(QMessageBox::Question,
                      icone ? QStringLiteral("Cancelar") : QStringLiteral("Cancelar venda"),
                      QStringLiteral("Confirma cancelamento da venda?"),
                      QMessageBox::Yes | QMessageBox::No);
    if (velk::ExecModal(caixa) == QMessageBox::Yes)
        abreSenha();
}

void TFrmVendasCaixa::AtualizaClienteDaVenda(bool comDocumento) {
    // The name is taken from the label, with the prefix removed, and cut to 60 characters.
    // Changing the label's prefix elsewhere without changing it here would store the prefix as
    // part of the name.
    const QString nome =
        RetiraTexto(ui.info2->text(), QStringLiteral("Cliente : ")).trimmed().left(60);
    Passo(QStringLiteral("Erro ao Atualizar a Venda"), [&](QSqlDatabase& db) {
        // Without `comDocumento` the document number stored in the sale stays untouched and only
        // code and name are written.
        if (comDocumento)
            ExecutaSql(db,
                       QStringLiteral("UPDATE VENDAS SET COD_CLI = :CLI, R04_NOME_CLIENTE = :NOME, "
                                      "R04_CNPJ_CLIENTE = :DOC WHERE COD_VEN = :COD"),
                       {{"CLI", CodClienteVenda},
                        {"NOME", nome},
                        {"DOC", CNPJClienteVenda.trimmed().left(18)},
                        {"COD", CodVendaAtual}});
        else
            ExecutaSql(db,
                       QStringLiteral("UPDATE VENDAS SET COD_CLI = :CLI, R04_NOME_CLIENTE = :NOME "
                                      "WHERE COD_VEN = :COD"),
                       {{"CLI", CodClienteVenda}, {"NOME", nome}, {"COD", CodVendaAtual}});
    });
    NomeClienteVenda = nome;
}

void TFrmVendasCaixa::BuscaCliente() {
    if (ConectadoVELK) {
        TFrmConsCliVelk busca(this);
        velk::ExecModal(busca);
    } else {
        AbreJanela(QStringLiteral("TFrmConsCli"), 0);
    }
}

void TFrmVendasCaixa::FechaVendaTecla(bool icone) {
    if (CodVendaAtual == 0 || TotalVenda.EhZero()) {
        MostraMensagem(QStringLiteral("Nenhuma venda em aberto!"), QStringLiteral("FECHAR VENDA"),
                       Erro);
        return;
    }
    // The limit itself counts: 9.999,99 passes with the default customer, 10.000,00 does not.
    // After the search the method returns, so the cashier has to ask for the closing again.
    if (TotalVenda >= Currency::DeInteiro(10000) && CodClienteVenda == CodClientePadrao) {
        MostraMensagem(QStringLiteral("NFC-e com valor igual ou superior a R$ 10.000,00 (Dez mil "
                                      "reais), deve identificar o cliente!\r\rDECRETO Nº 48.398 "
                                      "SEF-MG."),
                       QStringLiteral("Identificação do cliente obrigatória"), Info);
        BuscaCliente();
        if (CodVendaAtual > 0)
            AtualizaClienteDaVenda(icone);
        return;
    }
    // Does nothing when no closing window is registered or the terminal database does not answer;
    // the sale stays open as it is.
    if (!JanelaRegistrada(QStringLiteral("TFrmFechaVenda")) || !DM->ConfereConexao())
        return;
    ui.PanelNomeProduto->setText(icone ? QStringLiteral("FECHA VENDA")
                                       : QStringLiteral("FECHAR VENDA"));
    AbreJanela(QStringLiteral("TFrmFechaVenda"), 0);
}

void TFrmVendasCaixa::SelecionaVendedor(bool lembrar) {
    TfrmSelVend seleciona(this);
    seleciona.cod_vendi = CodVendedor;
    velk::ExecModal(seleciona);
    // CodVendedor is read again after the window closes. Zero or less means that there is no
    // seller, and the one of the current sale stays.
    if (CodVendedor <= 0)
        return;
    CodVendedorVenda = CodVendedor;
    QString nome;
    Passo(QStringLiteral("Erro ao buscar o vendedor"), [&nome](QSqlDatabase& db) {
        nome = Registro(db, QStringLiteral("SELECT NOME_VEND FROM VENDEDOR WHERE COD_VEND = :COD"),
                        {{"COD", CodVendedor}})
                   .value(0)
                   .toString()
                   .trimmed();
    });
    ui.Atendido->setText(QStringLiteral("Atendido por : \n") + nome);
    // Alt+V also stores the name in NomeVendedor; the icon changes just the code and the label.
    if (lembrar)
        NomeVendedor = nome;
}

// ---- Icons ---------------------------------------------------------------------------

void TFrmVendasCaixa::Image3Click() {
    // Tag stays as it is, so a window opened with 0 ends the program here, while Image12Click sets
    // 4 first and ends only the window.
    close();
}

void TFrmVendasCaixa::Image6Click() {
    // The icons replay the function key, so that mouse and keyboard follow the same checks.
    FormKeyDown(Qt::Key_F4, {});
}

void TFrmVendasCaixa::Image7Click() {
    FormKeyDown(Qt::Key_F5, {});
}

void TFrmVendasCaixa::Image8Click() {
    FormKeyDown(Qt::Key_F10, {});
}

void TFrmVendasCaixa::Image9Click() {
    FormKeyDown(Qt::Key_F9, {});
}

void TFrmVendasCaixa::Image10Click() {
    if (CodVendaAtual == 0 && TotalVenda.EhZero())
        SelecionaVendedor(false);
    else
        VendaAberta();
}

void TFrmVendasCaixa::Image11Click() {
    // Unlike the key, the icon confirms the back-office connection first and ends the program when
    // it is lost.
    VerificaRetaguarda();
    FormKeyDown(Qt::Key_F2, {});
}

void TFrmVendasCaixa::Image12Click() {
    Tag = 4;
    close();
}

void TFrmVendasCaixa::Image13Click() {
    CancelaVendaTecla(true);
}

void TFrmVendasCaixa::Image14Click() {
    VerificaRetaguarda();
    AbreBuscaProdutos();
}

void TFrmVendasCaixa::Image15Click() {
    CancelaItemTecla(true);
}

void TFrmVendasCaixa::Image16Click() {
    VerificaRetaguarda();
    FormKeyDown(Qt::Key_F8, {});
}

void TFrmVendasCaixa::Image17Click() {
    VerificaRetaguarda();
    FechaVendaTecla(true);
}

void TFrmVendasCaixa::MenGerenteClick() {
    VerificaRetaguarda();
    // The mark is set only around the opening of the manager window and cleared afterwards, so a
    // plain F8 opens it without the mark.
    AvisoNotasPendentes = QStringLiteral("1");
    FormKeyDown(Qt::Key_F8, {});
    AvisoNotasPendentes.clear();
}

// ---- Registration ----------------------------------------------------------------------

void RegistraJanelasVenda() {
    RegistraJanela(QStringLiteral("TFrmVendasCaixa"), [](int Tag) {
        TFrmVendasCaixa tela;
        // Tag is set after the constructor has run, so nothing in the constructor or FormCreate
        // can depend on it; it is in place before the first key or the closing.
        tela.Tag = Tag;
        tela.setWindowState(Qt::WindowMaximized);
        return velk::ExecModal(tela);
    });
    // The supervisor release (Tag 1: discount, Tag 3: typed weight).
    RegistraJanela(QStringLiteral("TFrmSenhaLiberaVenda"), [](int Tag) {
        TFrmSenhaLiberaVenda libera;
        libera.Tag = Tag;
        return velk::ExecModal(libera);
    });
    // The weighing dialog answers the weight in ten-thousandths of a kilogram.
    RegistraJanela(QStringLiteral("TfrmBalanca"), [](int) {
        TfrmBalanca dlg;
        // The global points to a dialog on the stack, so it is reset to null before that dialog is
        // destroyed at the end of the function.
        frmBalanca = &dlg;
        velk::ExecModal(dlg);
        frmBalanca = nullptr;
        // 0 is the answer for a failed reading, which BuscaProduto refuses just as it does a
        // weight of zero.
        if (dlg.ErroBalanca)
            return 0;
        // The scaled value has 64 bits and the answer is an int; larger values are held at the int
        // maximum, about 214748 kg, instead of wrapping round to a negative weight.
        return static_cast<int>(std::min<int64_t>(dlg.Quant.Escalado(), INT32_MAX));
    });
    RegistraFechamentoMesas();
}
