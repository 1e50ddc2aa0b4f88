#include "MundoCaixa.h"

#include "UDM.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UMultiThreadNew.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QImage>
#include <QTest>

namespace teste {

namespace {

const char* const JanelasDaVenda[] = {"TFrmVendasCaixa",
                                      "TFrmSenhaLiberaVenda",
                                      "TfrmBalanca",
                                      "TFrmFechaVenda",
                                      "AbreGaveta",
                                      "ConferenciaMesa",
                                      "RecebimentoMesa",
                                      "SelecaoItensMesa",
                                      "ComissaoMesa",
                                      "CanceladoNoCupom",
                                      "VendeItensSelecaoContaCliente",
                                      "AtualizaItensSelecionados"};

} // namespace

MundoCaixa::MundoCaixa(bool comEmissao) {
    if (comEmissao) {
        m_emissao = std::make_unique<MundoEmissao>();
        m_fechamento = std::make_unique<MundoFechamento>(m_emissao->venda());
    } else {
        m_fechamento = std::make_unique<MundoFechamento>();
    }
    // A checkout without its skin ends the program: a plain one of our own.
    QImage fundo(64, 48, QImage::Format_RGB32);
    fundo.fill(QColor(230, 236, 242));
    DM->FundoCaixa = m_pasta.path() + QStringLiteral("/fundo.png");
    fundo.save(DM->FundoCaixa);
    ServidorVELK = false;
    VersaoBanco = QStringLiteral("1271");
    VendeEstoqueNegativo = false;
    PQSempre = false;
    AbreBuscaProdutoSempre = false;
    BuscarSempreCodBarras = false;
    CertificadoVencido = false;
    SelecionaCliente = false;
    UsaEstoqueReserva = false;
    InutilizarNFCeAuto = false;
    AvisoBackupClose = false;
    ExibeNotaVersao = false;
    AvisoImpressao = true; // the DANFE question comes, and the tests answer it
    AbreGavetaFinal = false;
    UsaTEF = false;
    FechamentoAutomatico = false;
    CodVendedor = 0;
    CodPreVenda = 0;
    CodOrcamento = 0;
    CodContaFaturada = 0;
    DescontoPreVenda = {};
    PassosFechamento = {};
    TipoDescontoItem = QStringLiteral("$");
    RegistraJanelasVenda();
    RegistraJanelaFechaVenda();
    frmTroco = &m_troco;
}

MundoCaixa::~MundoCaixa() {
    m_tela.reset();
    // The start-up job must be done with the databases before they are dropped.
    ListaMultiThread.TerminarTodos();
    frmTroco = nullptr;
    for (const char* nome : JanelasDaVenda)
        RegistraJanela(QString::fromLatin1(nome), {});
    RegistraPreparoJanela(QStringLiteral("TFrmFechaVenda"), {});
    FechamentoAutomatico = false;
    EmissaoSilenciosa = false;
}

TFrmVendasCaixa& MundoCaixa::AbreTela() {
    m_tela = std::make_unique<TFrmVendasCaixa>();
    m_tela->Tag = 4;
    // The daily imports that the show starts with the back office linked are
    // the import tests' business: shown as if the link were down.
    const bool conectado = ConectadoVELK;
    ConectadoVELK = false;
    m_tela->show();
    ConectadoVELK = conectado;
    m_tela->activateWindow();
    QTest::qWaitForWindowActive(m_tela.get());
    m_tela->Timer1.stop();
    m_tela->RecadoGerente.stop();
    m_tela->TROCA_MEN.stop();
    ListaMultiThread.TerminarTodos();
    return *m_tela;
}

} // namespace teste
