/*
 * Shows the main menu of the terminal, loads its settings from the database into program-wide
 * variables and routes the menu entries to windows and switches. The constructor wires the
 * entries, enables those whose window is registered and checks the clock. Each show made by the
 * program then runs FormShow, which renews the user's rights, makes sure there is a certificate or
 * imports the settings, and reads CAIXA and PARAMETROS through BuscaDados. Windows are opened by
 * name through AbreJanela, so an entry works only while its name is registered. Some switches take
 * effect at once; others store their value and end the process, so that the next start reads it.
 */
#include "UPadraoNFCe.h"

#include "Func.h"
#include "UCarrega.h"
#include "UConfIni.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMDANFce.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UParametros.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UTroco.h"
#include "UVendaAtual.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QShowEvent>
#include <QSqlRecord>
#include <QStatusBar>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The system's own error box.
void CaixaErro(const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Critical, titulo, texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

// A value of a row read with "SELECT *": empty when the column does not exist.
QVariant Campo(const TLinhasSql& q, const char* nome) {
    return q.value(nome);
}

// Only an upper-case S counts as on; NULL, a missing column, N and a lower-case s are all off.
// Trimming absorbs the blanks that pad fixed-width CHAR columns.
bool Flag(const QVariant& v) {
    return v.toString().trimmed() == u"S";
}

// The time service's answer: one date and time in the local format.
QDateTime LeDataHora(const QString& texto) {
    // Three patterns are tried in turn: the locale's short form, its short date followed by a time
    // with seconds such as 08:05:09, and its long form. If none fits, the result is invalid and
    // the caller must test it.
    const QLocale local;
    const QString t = texto.trimmed();
    QDateTime r = local.toDateTime(t, QLocale::ShortFormat);
    if (!r.isValid())
        r = local.toDateTime(t,
                             local.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss"));
    if (!r.isValid())
        r = local.toDateTime(t, QLocale::LongFormat);
    return r;
}

// What the operator checks when the back office cannot be read.
const QString PassosVELK = QStringLiteral(
    "Execute os passos abaixo e tente novamente:\r1 - Verifique se o caminho do DB do VELK "
    "digitado no CONF.INI da NFC-e esta correto.\r2 - Verifique se VELK esta atualizado para "
    "última versão disponível.\r3 - Verifique se os parâmetros da NFC-e digitados no VELK estão "
    "preenchidos corretamente.\r4 - Verifique se o Firebird esta na versão correta (2.5), "
    "instalado e rodando no Servidor do VELK.\r\rFeche o NFC-e e tente novamente.");

// Windows of other parts of the program that these entries open; until they
// exist the entries stay disabled.
const char* const EntradasPendentes[] = {
    "L002",
};

} // namespace

// CustomizeWindowHint drops the default title-bar buttons, so each one wanted is listed. Maximise
// is left out, in keeping with the fixed size set below.
TFrmPadraoNFCe::TFrmPadraoNFCe(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    ui.setupUi(this);
    setFixedSize(362, 478);
    ui.menubar->hide(); // the menus pop up from the picture buttons
    // Panels 0 and 2 start with a caption and the others stay blank until SetPainel fills them.
    // The count of six is also the range that SetPainel and Painel accept.
    static const char* const rotulos[6] = {"Usuário", "", "Empresa", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        FPaineis[i] = new QLabel(QString::fromUtf8(rotulos[i]), ui.SB);
        FPaineis[i]->setObjectName(QStringLiteral("SBPainel%1").arg(i));
        ui.SB->addWidget(FPaineis[i]);
    }
    // Brings it to the front of its sibling widgets, so none of them covers it while it is
    // visible.
    ui.Desco->raise();

    const auto popup = [this](QToolButton* botao, QMenu* menu) {
        // The menu pointer is captured by value because the click comes long after this helper has
        // returned; a reference to its parameter would dangle.
        connect(botao, &QToolButton::clicked, this, [menu] { menu->popup(QCursor::pos()); });
    };
    popup(ui.L000, ui.PopLeiturasECF);
    popup(ui.M000, ui.popMovimentos);
    popup(ui.Image6, ui.PopProcessos);
    popup(ui.Image7, ui.PopOpcoes);
    connect(ui.Image1, &QToolButton::clicked, this, &TFrmPadraoNFCe::Image1Click);
    connect(ui.M001, &QAction::triggered, this, &TFrmPadraoNFCe::M001_Click);
    connect(ui.A2, &QAction::triggered, this, &TFrmPadraoNFCe::A2Click);
    connect(ui.C1, &QAction::triggered, this, &TFrmPadraoNFCe::C1Click);
    // "Atendimento Mesas": the table service needs today's cash session open.
    connect(ui.A1, &QAction::triggered, this, [] {
        if (DM && DM->VerificaCaixaAberto())
            AbreJanela(QStringLiteral("TFrmMesas"));
        else
            AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
    });
    connect(ui.G1, &QAction::triggered, this,
            [] { AbreJanela(QStringLiteral("TFrmGerenciador")); });
    connect(ui.AdministraoTEF1, &QAction::triggered, this,
            [] { AbreJanela(QStringLiteral("AdministracaoTEF")); });
    connect(ui.Sinc_VELK, &QAction::triggered, this, &TFrmPadraoNFCe::Sinc_VELKClick);
    connect(ui.Sinc_user, &QAction::triggered, this, &TFrmPadraoNFCe::Sinc_userClick);
    connect(ui.AtualizaEstoque2, &QAction::triggered, this, &TFrmPadraoNFCe::AtualizaEstoque2Click);
    connect(ui.AtualizaClientes, &QAction::triggered, this, &TFrmPadraoNFCe::AtualizaClientesClick);
    connect(ui.Reestruturar_NFCe, &QAction::triggered, this,
            &TFrmPadraoNFCe::Reestruturar_NFCeClick);
    // Qt ticks a checkable entry before it reports the click; the handlers
    // decide the mark themselves.
    const auto chave = [this](QAction* acao, void (TFrmPadraoNFCe::*tratador)()) {
        // For an entry that was off, Qt reports marcado as true and setChecked(false) puts the old
        // mark back before the handler runs. A handler that fails, such as VenZeroClick on a
        // database error, therefore leaves the mark on the old setting. setChecked does not emit
        // triggered, so this does not loop.
        connect(acao, &QAction::triggered, this, [this, acao, tratador](bool marcado) {
            acao->setChecked(!marcado);
            (this->*tratador)();
        });
    };
    chave(ui.VenZero, &TFrmPadraoNFCe::VenZeroClick);
    chave(ui.AvisoImp, &TFrmPadraoNFCe::AvisoImpClick);
    chave(ui.SelCli, &TFrmPadraoNFCe::SelCliClick);
    chave(ui.Sel_RecXML, &TFrmPadraoNFCe::Sel_RecXMLClick);
    // Cash session, reports and release notes of the manager library.
    connect(ui.L001, &QAction::triggered, this, &TFrmPadraoNFCe::L001Click);
    connect(ui.L007, &QAction::triggered, this, &TFrmPadraoNFCe::L007Click);
    connect(ui.L013, &QAction::triggered, this, &TFrmPadraoNFCe::L013Click);
    connect(ui.L014, &QAction::triggered, this, &TFrmPadraoNFCe::L014Click);
    connect(ui.otaldeVendas1, &QAction::triggered, this, &TFrmPadraoNFCe::otaldeVendas1Click);
    connect(ui.RelatrioporUsurio1, &QAction::triggered, this,
            &TFrmPadraoNFCe::RelatrioporUsurio1Click);
    connect(ui.C000, &QToolButton::clicked, this, &TFrmPadraoNFCe::C000Click);

    // Off until HabilitaJanelasRegistradas, called just below, finds the release notes window
    // registered.
    ui.C000->setEnabled(false);
    ui.Image3->setEnabled(false);
    MantemPendentesDesabilitados();
    HabilitaJanelasRegistradas();

    // Published before FormCreate, so the window can already be reached through the global while
    // the start-up checks and their messages run.
    FrmPadraoNFCe = this;
    FormCreate();
}

// The members are destroyed after this body, so the global pointers are cleared while their
// targets still exist. The comparisons spare a pointer that another window has set in the
// meantime.
TFrmPadraoNFCe::~TFrmPadraoNFCe() {
    if (frmTroco == m_troco.get())
        frmTroco = nullptr;
    if (FrmPadraoNFCe == this)
        FrmPadraoNFCe = nullptr;
}

void TFrmPadraoNFCe::MantemPendentesDesabilitados() {
    // Entries are found by object name, and a name that the layout does not have is skipped.
    // FormShow repeats this after it has set the administrator's entries.
    for (const char* nome : EntradasPendentes)
        if (auto* acao = findChild<QAction*>(QString::fromLatin1(nome)))
            acao->setEnabled(false);
}

void TFrmPadraoNFCe::HabilitaJanelasRegistradas() {
    // The sale screen, the NFC-e manager, the cash windows, reports and release
    // notes live in the sale and manager libraries, which register them at
    // start. "&Abertura do Caixa" and "&Fechamento do Caixa" are hidden in the
    // delivered layout, where a hidden entry cannot be chosen at all: they are
    // shown once their windows exist.
    const std::pair<QAction*, const char*> caixa[] = {
        {ui.M001, "TFrmVendasCaixa"},
        {ui.G1, "TFrmGerenciador"},
        {ui.L001, "TFrmAberturaCaixa"},
        {ui.L007, "TFrmFechamento"},
        {ui.L013, "TFrmEntradaValores"},
        {ui.L014, "TFrmEntradaValores"},
        {ui.otaldeVendas1, "TFrmConsVendasCaixa"},
        {ui.RelatrioporUsurio1, "TfrmRelUsuario"},
        {ui.AdministraoTEF1, "AdministracaoTEF"},
        {ui.A1, "TFrmMesas"},
    };
    for (const auto& [acao, janela] : caixa) {
        // The list is checked again on each FormShow, so a window registered after the constructor
        // ran still gets its entry enabled.
        const bool existe = JanelaRegistrada(QString::fromLatin1(janela));
        if (existe && (acao == ui.L001 || acao == ui.L007))
            acao->setVisible(true);
        // Enabling follows registration alone; the session and user checks are made elsewhere. An
        // entry whose window is not registered stays in the menu, greyed out.
        acao->setEnabled(existe);
    }
    ui.C000->setEnabled(JanelaRegistrada(QStringLiteral("TFrmNotaVersao")));
}

// An index outside 0 to 5 is ignored here and gives an empty string in Painel, so callers need no
// range check of their own.
void TFrmPadraoNFCe::SetPainel(int indice, const QString& texto) {
    if (indice >= 0 && indice < 6)
        FPaineis[indice]->setText(texto);
}

QString TFrmPadraoNFCe::Painel(int indice) const {
    return indice >= 0 && indice < 6 ? FPaineis[indice]->text() : QString();
}

// ---- Creation ---------------------------------------------------------------

void TFrmPadraoNFCe::FormCreate() {
    // The clock is set before the date is tested, so a computer whose date was lost can pass once
    // the time service has corrected it. A date still too early ends the program.
    SincronizaRelogio();
    if (velk::Hoje() < QDate(2018, 5, 19)) {
        MostraMensagem(QStringLiteral("O VELK NFC-e não pode continuar, corrija a Data do "
                                      "computador e tente novamente!"),
                       TituloVELK(), QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
    }
    // This only warns; the start goes on with a two-digit year format.
    if (!Is4DigitYear())
        MostraMensagem(QStringLiteral("Acerte o formato do ano para 4 Dígitos!"), TituloVELK(),
                       QStringLiteral("ERRO"));
}

void TFrmPadraoNFCe::SincronizaRelogio() {
    // A late local clock is moved forward to the time service's, never back.
    // Nothing of this step stops the start; what fails is only logged.
    const QString servidor = ConfInstalacao::ServidorAtualizacao();
    if (servidor.isEmpty())
        return;
    try {
        // The request runs inside the try, so a failure that is thrown, like an unreadable answer,
        // ends in a log line and the start continues.
        const QString resposta =
            HttpGetTexto(servidor + QStringLiteral("/update/api/api.php?funcao=get_datetime"));
        if (resposta.trimmed().isEmpty())
            return;
        const QDateTime momento = LeDataHora(resposta);
        if (!momento.isValid()) {
            // The text is cut to 60 characters, so an unexpected answer such as a whole web page
            // does not flood the log.
            GravaLog(QStringLiteral("Data e hora do servidor ilegível: ") + resposta.left(60));
            return;
        }
        // The comparison is strict and one-sided: at 09:58 against a service time of 10:00 the
        // clock is moved to 10:00, while at 10:03 it is left alone.
        if (velk::Agora() < momento) {
            QString erro;
            if (!velk::AcertaRelogio(momento, &erro))
                GravaLog(QStringLiteral("Relógio do computador não acertado: ") + erro);
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Data e hora do servidor não obtida: ") + Texto(e));
    }
}

bool TFrmPadraoNFCe::Is4DigitYear() {
    // The pattern is examined, not a formatted date: dd/MM/yyyy passes and dd/MM/yy does not.
    return QLocale().dateFormat(QLocale::ShortFormat).contains(QStringLiteral("yyyy"));
}

// ---- Show -------------------------------------------------------------------

void TFrmPadraoNFCe::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Restoring a minimised window is a spontaneous show and reloads nothing. A show by the
    // program after the window was hidden runs FormShow again, so its steps must bear being
    // repeated.
    if (!event->spontaneous())
        FormShow();
}

void TFrmPadraoNFCe::FormShow() {
    // 1. Administrator entries.
    const bool administrador = CodUsuario == ConfInstalacao::CodAdministrador();
    for (QAction* acao :
         {ui.Sinc_VELK, ui.SelCli, ui.Sel_RecXML, ui.VenZero, ui.A2, ui.C1, ui.Reestruturar_NFCe})
        acao->setEnabled(administrador);
    // Of the administrator's entries this one is also hidden from other users; the rest stay in
    // the menu, greyed out.
    ui.Sel_RecXML->setVisible(administrador);
    MantemPendentesDesabilitados();
    HabilitaJanelasRegistradas();

    // 2. Without certificate or CSC the settings come from the back office.
    if (!DM->Verifica_Certificado() && !(DMVELK && DMVELK->AtualizaFrenteVELK())) {
        // Reached only when the certificate check fails and the import also fails or has no data
        // module to run on. With the certificate in place the import is not even tried.
        MostraMensagem(QStringLiteral("Não foi possível atualizar o VELK NFC-e\r\r") + PassosVELK,
                       TituloVELK(), QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
    }

    // 3.
    ui.Desco->setVisible(!ConectadoVELK);
    // 4.
    BuscaDados();
    // 5. The closing window is created and freed once (its creation prepares
    //    the payment forms and devices); the change display stays.
    if (!m_troco) {
        // The notice stays up while both windows are built and is closed at the end of the block.
        // Later shows find m_troco set and skip all of this.
        AbreCarrega();
        TextoCarrega(QStringLiteral("Carregando parâmetros, aguarde..."));
        PreparaJanela(QStringLiteral("TFrmFechaVenda"));
        // The display has this window as its parent and a unique_ptr as its owner. Members are
        // destroyed before QObject deletes its children, so the unique_ptr frees it first and it
        // leaves the parent's list, and it is not deleted twice.
        m_troco = std::make_unique<TfrmTroco>(this);
        frmTroco = m_troco.get();
        FechaCarrega();
    }
    // 6.
    ui.Label1->setText(Painel(3));
    // 7.
    if (ConfIni::Le(ConfIni::SELCLI) == u"S") {
        ui.SelCli->setChecked(true);
        SelecionaCliente = true;
    } else {
        ui.SelCli->setChecked(false);
        SelecionaCliente = false;
    }
    // 8.
    ui.Sel_RecXML->setChecked(RecuperaXML);
    // 9.
    TabelaPrecoPrazo = 0;
    SetPainel(4, QLocale().toString(velk::Hoje(), QLocale::ShortFormat));
    // 10. Scale.
    BaudBalanca = 0;
    // Speed and port are cleared before the read, so a later show does not keep the values of a
    // scale that is no longer configured.
    PortaBalanca = 0;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        TLinhasSql q =
            ConsultaSql(db,
                        QStringLiteral("SELECT INDICE_BALANCA, PORTA_BALANCA, BAUD_BALANCA "
                                       "FROM CAIXA WHERE COD_CAI = :CODCAI AND "
                                       "COD_EMP = :CODEMP"),
                        {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
        if (q.next()) {
            IndiceBalanca = q.value(0).toInt();
            // Port and speed are taken only for an index below 7: with 3 both columns are copied,
            // with 7 both stay 0. The error path below sets 7 as well, so a failed read also
            // leaves them out of use.
            if (IndiceBalanca < 7) {
                PortaBalanca = q.value(1).toInt();
                BaudBalanca = q.value(2).toInt();
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar o Índice da Balança: ") + Texto(e));
        IndiceBalanca = 7;
        MostraMensagem(QStringLiteral("Erro ao buscar o Índice da Balança!"), TituloVELK(),
                       QStringLiteral("ERRO"));
    }
    // 11.
    if (!UsaTEF)
        ui.AdministraoTEF1->setVisible(false);
    // 12. The sale screen: opened by the program's start once this window is
    //     on the screen (ExecutaVELK), so that showing the menu alone opens
    //     nothing.
}

// The terminal's row in CAIXA is required, while a missing PARAMETROS row just leaves its
// variables as they were. If a query throws, what was read before it stays in force, the rest
// keeps its earlier values, and the menu is still configured at the end.
void TFrmPadraoNFCe::BuscaDados() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        TLinhasSql q = ConsultaSql(
            db,
            QStringLiteral(
                "SELECT R01_MARCA_ECF, ECF_MFD, INDICE_GAVETA, TAMANHO_DESC_CUPOM, TRUNCAR_CAI, "
                "TEF_CAI, IP_SERVIDOR_TEF, ID_LOJA_TEF, ID_TERMINAL_TEF, NFCE_TIPO_IMPRESSAO, "
                "NFCE_AVISO_IMPRESSAO, NFCE_IMP_RESUMIDA, NFCE_ABRE_GAVETA_FINAL, NFCE_IMPRESSORA, "
                "NFCE_IMP_MODELO, NFCE_PAPEL_TAMANHO FROM CAIXA WHERE COD_CAI = :CODCAI AND "
                "COD_EMP = :CODEMP"),
            {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
        if (!q.next()) {
            // Ends this transaction before the terminal is registered or the process stops.
            t.Commit();
            if (CodCaixa < 1) {
                // No terminal was found at start: registering terminal 0 and
                // restarting would only come back here.
                MostraMensagem(QStringLiteral("Caixa não encontrado!\n\nNenhum caixa ativo "
                                              "encontrado no banco de dados.\n\nO NFC-e não pode "
                                              "continuar e será finalizado!"),
                               TituloVELK(), QStringLiteral("ERRO"));
                velk::FinalizaProcesso(0);
            }
            // This call ends the process, so the code below can count on q standing on a row. The
            // terminal number is appended to the text, which is why it ends in a space.
            CadastraCaixaEReinicia(
                QStringLiteral("O VELK NFC-e será reiniciado para configurar o Caixa "));
        }
        TipoEmissor = 1;
        // Columns are read by their position in the SELECT list, counted from 0 at R01_MARCA_ECF.
        // A column added in the middle would shift the indexes below; one added at the end shifts
        // none.
        const auto texto = [&](int i) { return q.value(i).toString().trimmed(); };
        TamanhoDescCupom = q.value(3).toInt();
        IndiceGaveta = q.value(2).toInt();
        TruncarValores = Flag(q.value(4));
        EcfMfd = Flag(q.value(1));
        UsaTEF = Flag(q.value(5));
        // No setting holds the card client's kind: a terminal with card
        // payment uses the interactive client (4), one without none.
        TipoTEF = UsaTEF ? 4 : 0;
        // A NULL or blank column leaves the value the variable already had, here and in the next
        // two settings.
        if (!texto(6).isEmpty()) {
            IPServidorTEF = texto(6);
            EnderecoServidorTEF = IPServidorTEF;
        }
        if (!texto(7).isEmpty())
            IdLojaTEF = texto(7);
        if (!texto(8).isEmpty())
            IdTerminalTEF = texto(8);
        // The arguments are the printer, the print type, the paper size and the summary flag, an
        // order that differs from the SELECT list.
        DefineImpressaoCaixa(q.value(13), q.value(9), q.value(15), q.value(11));
        // Only NULL becomes 1; a stored 0 is kept as 0.
        ModeloImpressora = q.value(14).isNull() ? 1 : q.value(14).toInt();
        AvisoImpressao = Flag(q.value(10));
        ui.AvisoImp->setChecked(AvisoImpressao);
        AbreGavetaFinal = Flag(q.value(12));

        // Asking for every column lets a database without some of them still answer. A missing one
        // then reads as off through Flag and as 0 through toInt, where naming it would fail the
        // whole query.
        TLinhasSql p = ConsultaSql(db, QStringLiteral("SELECT * FROM PARAMETROS"));
        if (p.next()) {
            ImportaDAVAvisoEstoque = Flag(Campo(p, "IMPORTA_DAV_AVISO_ESTOQUE"));
            CopiaXMLClienteAtivo = Flag(Campo(p, "COPIA_XML_CLIENTE"));
            LocalXMLCliente = Campo(p, "LOCAL_XML_CLIENTE").toString().trimmed();
            if (LocalXMLCliente.isEmpty())
                LocalXMLCliente = QStringLiteral("C:\\VELKFRENTE\\XMLs\\AUTORIZADOS");
            InutilizarNFCeAuto = Flag(Campo(p, "INUTILIZAR_NFCE_AUTO"));
            EnviarNFCeAuto = Flag(Campo(p, "ENVIAR_NFCE_AUTO"));
            // NULL and text that is not a number convert to 0, and a negative count such as -3 is
            // raised to 0.
            TentativasReenvio = qMax(0, Campo(p, "N_TENTATIVAS_REENVIO").toInt());
            AvisoBackupClose = Flag(Campo(p, "AVISO_BACKUP_CLOSE"));
            BaseICMSXML = Flag(Campo(p, "BASE_ICMS_XML"));
            ExibeNotaVersao = Flag(Campo(p, "EXIBE_NOTA_VERSAO"));
            // The variable stays true until the next read, while the stored flag turns to N and is
            // made permanent by the commit below. The inner try keeps a failed write from
            // abandoning the parameters that follow; the notes are then offered again next time.
            if (ExibeNotaVersao) {
                // The release notes are offered once.
                try {
                    ExecutaSql(db, QStringLiteral("UPDATE PARAMETROS SET EXIBE_NOTA_VERSAO = 'N'"));
                } catch (const std::exception& e) {
                    GravaLog(QStringLiteral("Erro ao gravar EXIBE_NOTA_VERSAO: ") + Texto(e));
                }
            }
            SenhaDesconto = Flag(Campo(p, "SENHA_DESCONTO"));
            MultiLoja = Flag(Campo(p, "MULTILOJA"));
            ProdQPS = Flag(Campo(p, "PROD_QPS"));
            BuscarSempreCodBarras = Flag(Campo(p, "BUSCAR_SEMPRE_CODBARRAS"));
            AbreBuscaProdutoSempre = Flag(Campo(p, "ABRE_BUSCA_PRODUTO_SEMPRE"));
            BaixaProdutoCompostoKit = Flag(Campo(p, "BAIXA_PRODUTO_COMPOSTO_KIT"));
            UsaEstoqueReserva = Flag(Campo(p, "EST_RESERVA"));
            DefineEstadoEnvioNFCe(Campo(p, "ENVIO_TIMEOUT"), Campo(p, "VERSAO_DF"),
                                  Campo(p, "VERSAO_QRCODE"));
            ReformaTributaria = Flag(Campo(p, "REFORMA_TRIBUTARIA"));
        }
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar o caixa: ") + Texto(e));
        ShowMessage(QStringLiteral("Erro ao buscar o caixa"));
    }
    // Outside the try, so the menu is set up even when the settings could not be read.
    ConfiguraMenu();
}

void TFrmPadraoNFCe::ConfiguraMenu() {
    TipoEmissor = 1;
    // M002 is a menu, whose entry is the action returned by menuAction; hiding the QMenu itself
    // would not take the entry away.
    ui.M002->menuAction()->setVisible(false);
}

// Hides the entries and does not disable them. A later FormShow may enable M001 and A1 again, but
// it does not make them visible.
void TFrmPadraoNFCe::BloqueiaUso() {
    ui.L000->setVisible(false);
    ui.M001->setVisible(false);
    ui.A1->setVisible(false);
}

// Each of these two methods sets both marks, so that after either call one is on and the other
// off.
void TFrmPadraoNFCe::MostraConec() {
    ui.Conec->setVisible(true);
    ui.Desco->setVisible(false);
}

void TFrmPadraoNFCe::MostraDesco() {
    ui.Desco->setVisible(true);
    ui.Conec->setVisible(false);
}

// Writes to the log alone; the operator is shown nothing of the exception.
void TFrmPadraoNFCe::ApplicationEvents1Exception(const std::exception& E) {
    GravaLog(Texto(E));
}

// ---- Switches ---------------------------------------------------------------

void TFrmPadraoNFCe::C1Click() {
    TfrmParametros parametros(this);
    velk::ExecModal(parametros);
}

void TFrmPadraoNFCe::VenZeroClick() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        TLinhasSql q =
            ConsultaSql(db, QStringLiteral("SELECT SAIDAS_ESTOQUE_NEGATIVO FROM PARAMETROS"));
        // The new value is the opposite of what is stored, not of the mark on the menu: S becomes
        // N, and N, blank or NULL becomes S. Read and write share one transaction.
        const bool ligado = q.next() && q.value(0).toString().trimmed() == u"S";
        ExecutaSql(db,
                   QStringLiteral("UPDATE PARAMETROS SET SAIDAS_ESTOQUE_NEGATIVO = "
                                  ":ESTOQUE_NEGATIVO"),
                   {{"ESTOQUE_NEGATIVO", ligado ? QStringLiteral("N") : QStringLiteral("S")}});
        t.Commit();
        // The mark and the variable change only after the commit, so a failure before it leaves
        // both on the old setting.
        ui.VenZero->setChecked(!ligado);
        VendeEstoqueNegativo = !ligado;
        MostraMensagem(QStringLiteral("Configurações modificadas com sucesso!"), TituloVELK(),
                       QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        CaixaErro(QStringLiteral("Erro ao alternar opção de venda com estoque negativo!"),
                  Texto(e));
    }
}

void TFrmPadraoNFCe::AvisoImpClick() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // Terminal and company select the row, so the other terminals keep their own setting,
        // unlike VenZeroClick, which changes PARAMETROS for the whole database.
        TLinhasSql q = ConsultaSql(db,
                                   QStringLiteral("SELECT NFCE_AVISO_IMPRESSAO FROM CAIXA WHERE "
                                                  "COD_CAI = :COD_CAI AND COD_EMP = :COD_EMP"),
                                   {{"COD_CAI", CodCaixa}, {"COD_EMP", CodEmpresa}});
        const bool ligado = q.next() && q.value(0).toString().trimmed() == u"S";
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_AVISO_IMPRESSAO = :AVISO WHERE "
                                  "COD_CAI = :COD_CAI AND COD_EMP = :COD_EMP"),
                   {{"AVISO", ligado ? QStringLiteral("N") : QStringLiteral("S")},
                    {"COD_CAI", CodCaixa},
                    {"COD_EMP", CodEmpresa}});
        t.Commit();
        ui.AvisoImp->setChecked(!ligado);
        AvisoImpressao = !ligado;
        MostraMensagem(QStringLiteral("Configurações modificado com sucesso!"), TituloVELK(),
                       QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        CaixaErro(QStringLiteral("VELK NFCe"), Texto(e));
    }
}

void TFrmPadraoNFCe::A2Click() {
    QString nome;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        TLinhasSql q = ConsultaSql(db, QStringLiteral("SELECT NFCE_AMBIENTE FROM PARAMETROS"));
        // Here 2 is the test environment and 1 is production. Any other value, NULL or a missing
        // row counts as production, so the switch then goes to 2. The name is that of the
        // environment being switched to.
        const bool homologacao = q.next() && q.value(0).toInt() == 2;
        nome = homologacao ? QStringLiteral("PRODUÇÃO") : QStringLiteral("HOMOLOGAÇÃO");
        ExecutaSql(db, QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = :NFCE_AMBIENTE"),
                   {{"NFCE_AMBIENTE", homologacao ? 1 : 2}});
        t.Commit();
    } catch (const std::exception& e) {
        CaixaErro(QStringLiteral("Erro ao alternar ambiente!"), Texto(e));
        // After a failure the program keeps running in the old environment; only a committed
        // switch goes on to end it.
        return;
    }
    MostraMensagem(QStringLiteral("Configurações modificadas para: ") + nome +
                       QStringLiteral("\n\nO VELK NFC-e será finalizado, execute novamente para "
                                      "continuar."),
                   TituloVELK(), QStringLiteral("INFO"));
    velk::FinalizaProcesso(0);
}

void TFrmPadraoNFCe::SelCliClick() {
    // The wiring has already put the old mark back, so its opposite is the new state. The choice
    // goes to the ini file, and SelecionaCliente takes it up at the next FormShow.
    const bool marcado = !ui.SelCli->isChecked();
    ui.SelCli->setChecked(marcado);
    ConfIni::Grava(ConfIni::SELCLI, marcado ? QStringLiteral("S") : QStringLiteral("N"));
}

void TFrmPadraoNFCe::Sel_RecXMLClick() {
    // Nothing is stored here. FormShow sets the mark from RecuperaXML, so the choice survives
    // later shows but is not written for the next start.
    ui.Sel_RecXML->setChecked(!ui.Sel_RecXML->isChecked());
    RecuperaXML = ui.Sel_RecXML->isChecked();
}

void TFrmPadraoNFCe::Reestruturar_NFCeClick() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The request consists of this BUILD value alone; no table is restructured here, and the
        // message asks for a restart to have it done.
        ExecutaSql(db, QStringLiteral("UPDATE SYSTEM SET BUILD = :BUILD, DATA = CURRENT_TIMESTAMP"),
                   {{"BUILD", 1106}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao pedir a reestruturação: ") + Texto(e));
    }
    MostraMensagem(QStringLiteral("Reinicie o NFC-e para Reestruturar!"), TituloVELK(),
                   QStringLiteral("INFO"));
    velk::FinalizaProcesso(0);
}

// ---- Back-office imports -------------------------------------------------------

void TFrmPadraoNFCe::Sinc_VELKClick() {
    // Success ends the process inside the block, so the error message below is reached only when
    // the import returned false or DMVELK is null.
    if (DMVELK && DMVELK->AtualizaFrenteVELK()) {
        MostraMensagem(QStringLiteral("Configurações atualizadas com sucesso!\r\rO VELK NFC-e será "
                                      "finalizada, execute novamente para continuar."),
                       TituloVELK(), QStringLiteral("INFO"));
        velk::FinalizaProcesso(0);
    }
    MostraMensagem(QStringLiteral("Erro ao ler parâmetros NFC-e do VELK!\r\r") + PassosVELK,
                   TituloVELK(), QStringLiteral("ERRO"));
}

void TFrmPadraoNFCe::Sinc_userClick() {
    // Works like Sinc_VELKClick, for the users alone: success ends the process, and anything else
    // falls through to the message with the steps to check.
    if (DMVELK && DMVELK->AtualizaUser()) {
        MostraMensagem(QStringLiteral("Usuários atualizado com sucesso!\r\rO VELK NFC-e será "
                                      "finalizado, execute novamente para continuar."),
                       TituloVELK(), QStringLiteral("INFO"));
        velk::FinalizaProcesso(0);
    }
    MostraMensagem(QStringLiteral("Não foi possível atualizar os Usuários!\r\r") + PassosVELK,
                   TituloVELK(), QStringLiteral("ERRO"));
}

// ---- Back-office imports ---------------------------------------------------------

namespace {

bool ConfirmaImportacao(const QString& pergunta) {
    QMessageBox caixa(QMessageBox::Question, QStringLiteral("Atenção"), pergunta,
                      QMessageBox::Yes | QMessageBox::No);
    // Closing the box with Esc counts as No, so an import starts only on an explicit Yes.
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

} // namespace

void TFrmPadraoNFCe::AtualizaEstoque2Click() {
    // The data module is tested first, so without one the question is not even asked.
    // AtualizaClientesClick follows the same order.
    if (DM && ConfirmaImportacao(QStringLiteral("Confirma a atualização do estoque com VELK?")))
        DM->VerificaEstoqueDia(2);
}

void TFrmPadraoNFCe::AtualizaClientesClick() {
    if (DM && ConfirmaImportacao(QStringLiteral("Confirma a atualização dos clientes com VELK?")))
        DM->VerificaClientesDia(2);
}

// ---- Backup and close ----------------------------------------------------------

void CadastraCaixaEReinicia(const QString& TextoReinicio) {
    MostraMensagem(QStringLiteral("Caixa não encontrado!\r\r") + TextoReinicio +
                       QString::number(CodCaixa) + QStringLiteral(", clique em OK para continuar!"),
                   TituloVELK(), QStringLiteral("INFO"));
    // The row must exist before the new process starts; otherwise that process would find no
    // terminal and come back here.
    DM->Cadastra_Caixa(CodCaixa, CodCaixa);
    const velk::ResultadoProcesso r =
        velk::IniciaPrograma(QCoreApplication::applicationFilePath(), {});
    if (!r.iniciado)
        GravaLog(QStringLiteral("VELK NFC-e não reiniciado: ") + r.erro);
    // Reached even when the new process did not start. That failure is only logged, and the
    // operator then has to open the program by hand.
    velk::FinalizaProcesso(0);
}

void IniciaBackupVELK() {
    // With several companies the path is the one picked in the chooser; otherwise it is read from
    // the ini file at this moment, not from a value kept since the start.
    const QString banco =
        MultiEmpresa ? CaminhoBancoMultiEmp
                     : LeIniArquivo(ConfIni::Caminho(), QString::fromLatin1(ConfIni::SecaoLocal),
                                    QStringLiteral("CaminhoBancoServer"))
                           .trimmed();
    // The arguments are positional: the database path, the fixed word bkp_nfce and the terminal
    // number, so terminal 2 passes 2 as the third.
    const velk::ResultadoProcesso r =
        velk::IniciaPrograma(QStringLiteral("BackupVELK.exe"),
                             {banco, QStringLiteral("bkp_nfce"), QString::number(CodCaixa)});
    // A backup that cannot start does not stop the caller, which goes on to close the program or
    // the window.
    if (!r.iniciado)
        GravaLog(QStringLiteral("Backup não iniciado: ") + r.erro);
}

void TFrmPadraoNFCe::Image1Click() {
    if (!MostraMensagem(QStringLiteral("O VELK NFC-e será fechado e será aberto o Modulo de "
                                       "Backup!\r\rDeseja continuar?"),
                        TituloVELK(), QStringLiteral("PERGUNTA")))
        return;
    // The backup is a program of its own and is started first, because nothing after
    // FinalizaProcesso would run.
    IniciaBackupVELK();
    velk::FinalizaProcesso(0);
}

void TFrmPadraoNFCe::closeEvent(QCloseEvent* event) {
    // The backup is decided before Qt handles the close, while the window is still up.
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFrmPadraoNFCe::FormClose() {
    // The comparison is strict: closing at exactly 17:00:00 starts no backup, one second later
    // does. The parameter AVISO_BACKUP_CLOSE must be on as well.
    if (AvisoBackupClose && velk::Agora().time() > QTime(17, 0))
        IniciaBackupVELK();
}

// ---- Sales -------------------------------------------------------------------------

void TFrmPadraoNFCe::M001_Click() {
    if (!DM)
        return;
    // An earlier day's session still open is closed first, then today's opened.
    if (!DM->VerificaCaixaFechado())
        AbreJanela(QStringLiteral("TFrmFechamento"));
    if (!DM->VerificaCaixaAberto())
        AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
    // Asked again after the opening window, because the operator may leave it without opening the
    // session. In that case the sale screen is not reached.
    if (!DM->VerificaCaixaAberto()) {
        MostraMensagem(QStringLiteral("Caixa ainda não foi aberto!"), TituloVELK(),
                       QStringLiteral("INFO"));
        return;
    }
    // Tested before the notice goes up, so an unregistered sale screen does not flash a loading
    // message for nothing.
    if (!JanelaRegistrada(QStringLiteral("TFrmVendasCaixa")))
        return;
    AbreCarrega();
    TextoCarrega(QStringLiteral("Abrindo VELK NFC-e, aguarde..."));
    AbreJanela(QStringLiteral("TFrmVendasCaixa"), 0);
    FechaCarrega();
    // Brings the menu back once the sale screen call returns. If the menu was hidden meanwhile,
    // this runs FormShow and reads the settings again.
    show();
}

void TFrmPadraoNFCe::L001Click() {
    // Today's session is opened at most once from here: when it is already open the operator gets
    // a message in place of the window.
    if (DM->VerificaCaixaAberto())
        MostraMensagem(QStringLiteral("O Caixa de hoje já foi Aberto!"), TituloVELK(),
                       QStringLiteral("INFO"));
    else
        AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
}

void TFrmPadraoNFCe::L007Click() {
    // The same guard for closing; the closing window opens only while VerificaCaixaFechado still
    // reports a session to close.
    if (DM->VerificaCaixaFechado())
        MostraMensagem(QStringLiteral("O Caixa de hoje já foi fechado!"), TituloVELK(),
                       QStringLiteral("INFO"));
    else
        AbreJanela(QStringLiteral("TFrmFechamento"));
}

void TFrmPadraoNFCe::L013Click() {
    // L013 and L014 open the same window and differ only in the number passed, 0 here and 1 there.
    AbreJanela(QStringLiteral("TFrmEntradaValores"), 0);
}

void TFrmPadraoNFCe::L014Click() {
    AbreJanela(QStringLiteral("TFrmEntradaValores"), 1);
}

void TFrmPadraoNFCe::otaldeVendas1Click() {
    AbreJanela(QStringLiteral("TFrmConsVendasCaixa"));
}

void TFrmPadraoNFCe::RelatrioporUsurio1Click() {
    AbreJanela(QStringLiteral("TfrmRelUsuario"));
}

void TFrmPadraoNFCe::C000Click() {
    // Tag 1: modal (the sale screen's one-time show does not wait).
    AbreJanela(QStringLiteral("TFrmNotaVersao"), 1);
}

// Changes the mark only. Neither the database nor VendeEstoqueNegativo is touched, and
// VenZeroClick does not run, since setChecked does not emit triggered.
void TFrmPadraoNFCe::MarcaVenZero(bool marcado) {
    ui.VenZero->setChecked(marcado);
}
