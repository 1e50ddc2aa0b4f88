/*
 * Builds the conditions for issuing an NFC-e against a fake authority, then stores sales ready to
 * be issued. The constructor either makes its own certificate and authority and writes them into
 * the installation's settings, or, in a crash walk's child, reads back what the parent saved
 * through EntregaAoFilho. Both ways end with DM->NFCe holding a service table and the CA for it.
 * NovaVenda fills the terminal's tables and the closing globals together, because the sale is
 * described in both. Much of this state is global to the process, so two worlds alive at once
 * would overwrite each other.
 */
#include "MundoEmissao.h"

#include "CaminhadaQueda.h"
#include "Func.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UECF.h"
#include "UFisNFeComponente.h"
#include "UFisNFeWebServices.h"
#include "UPagamentosEfetuados.h"
#include "UStatus.h"
#include "UVendaAtual.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using velk::Currency;

namespace teste {

namespace {

constexpr char kSenha[] = "senha da loja";

void Acrescenta(const QString& arquivo, const QString& texto) {
    QFile f(arquivo);
    if (f.open(QIODevice::Append))
        f.write(texto.toUtf8());
}

} // namespace

MundoEmissao::MundoEmissao(const velk::teste::OpcoesCertificado* opcoes) {
    // Options passed in are used untouched. The default CNPJ is the same number given to
    // CNPJEmitente below, so certificate and issuer agree.
    velk::teste::OpcoesCertificado o = opcoes ? *opcoes : velk::teste::OpcoesCertificado();
    if (!opcoes) {
        o.cnpj = QStringLiteral("11222333000181");
        o.razaoSocial = QStringLiteral("MERCADINHO BOA VISTA LTDA");
    }
    // A crash walk's child finds the certificate, the settings and the
    // authority of its parent's world.
    const bool herdado = velk::teste::EhFilhoQueda();
    // In a child this block is skipped and m_certificado and m_sefaz stay null, so certificado()
    // and sefaz() must not be called there.
    if (!herdado) {
        m_certificado = std::make_unique<velk::teste::CertificadoTeste>(m_ac.emiteA1(o));
        m_sefaz = std::make_unique<velk::teste::SefazFalsa>(m_ac);

        const QString pasta = velk::RaizVelk() + QStringLiteral("/certificados");
        m_acPem =
            m_certificado->gravaEm(pasta, QString::fromLatin1(kSenha), QStringLiteral("loja")).ac;
        // The password is filed under the certificate's serial number, the same serial that goes
        // into PARAMETROS next; the two must match for the certificate and its password to be
        // paired.
        Acrescenta(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"),
                   QStringLiteral("[Certificados]\nPasta=%1\n[SenhasCertificados]\n%2=%3\n"
                                  "[Atualizacao]\nCPFProvisorio=11111111111\n")
                       .arg(pasta, m_certificado->serialHex(), QString::fromLatin1(kSenha)));
        sql(QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = '%1', "
                           "SENHA_CERTIFICADO = NULL;")
                .arg(m_certificado->serialHex()));
        QDir().mkpath(velk::PastaPrograma() + QStringLiteral("Schemas"));
        // The target is made absolute because a relative link would be resolved from the link's
        // own folder. An existing link is left as it is, since QFile::link does not overwrite.
        QFile::link(
            QDir(velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400")).absolutePath(),
            velk::PastaPrograma() + QStringLiteral("Schemas/ve400"));
    } else {
        m_acPem = velk::teste::LeMundoHerdado(QStringLiteral("acPem")).toString();
    }

    // These globals outlive a test, so each world sets them again, parent and child alike;
    // otherwise an earlier test's values would carry over.
    VersaoBanco = QStringLiteral("1271");
    VersaoDFe = 3;
    VersaoQRCodeNFCe = 3;
    CNPJEmitente = QStringLiteral("11222333000181");
    CodClientePadrao = 1;
    CodVendedor = 1;
    NomeVendedor = QStringLiteral("VENDAS");
    TentativasReenvio = 0;
    EnvioTimeout = 0;
    CopiaXMLClienteAtivo = false;
    BaseICMSXML = false;
    ObservacaoNFCe.clear();
    RecuperaXML = false;
    InternetAtiva = true;
    ImprimirNFCe = false;
    EmissaoSilenciosa = false;
    SemImpressaoLote = false;
    ArquivoXMLRecuperar.clear();
    CancelaComunicacao = false;
    TrocoFechamento = {};
    EnderecoClienteVenda.clear();
    NumeroClienteVenda.clear();
    BairroClienteVenda.clear();
    CidadeClienteVenda.clear();
    UFClienteVenda.clear();
    IBGEClienteVenda = 0;
    CEPClienteVenda = 0;

    if (herdado) {
        DM->NFCe.Configuracoes().WebServices().SetParams(
            velk::teste::LeMundoHerdado(QStringLiteral("tabelaServicos")).toStringList());
        DM->NFCe.SSL().SetArquivoCA(
            velk::teste::LeMundoHerdado(QStringLiteral("acSefaz")).toString());
        return;
    }
    // Same arguments as in EntregaAoFilho, so that parent and child work from the same service
    // table.
    DM->NFCe.Configuracoes().WebServices().SetParams(
        m_sefaz->TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"), false));
    DM->NFCe.SSL().SetArquivoCA(m_sefaz->caminhoAc());
}

// Call it on a world that owns its authority, as m_sefaz is dereferenced, and before the child
// builds its world. The three key names must stay equal to those the constructor reads.
void MundoEmissao::EntregaAoFilho() {
    m_venda.banco().EntregaAoFilho();
    velk::teste::GravaMundoHerdado(QStringLiteral("acPem"), m_acPem);
    velk::teste::GravaMundoHerdado(
        QStringLiteral("tabelaServicos"),
        m_sefaz->TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"), false));
    velk::teste::GravaMundoHerdado(QStringLiteral("acSefaz"), m_sefaz->caminhoAc());
}

// The back office link is closed here, while m_venda and its databases still exist, and the flag
// drops with it so that later code does not take the link as up.
MundoEmissao::~MundoEmissao() {
    RecarregaFormasPagamentoFechamento = {};
    m_velk.reset();
    ConectadoVELK = false;
}

// The flag is raised last, after Connect, so that nothing sees the back office as linked before it
// is.
void MundoEmissao::LigaRetaguarda() {
    m_velk = std::make_unique<TDMVELK>();
    m_velk->IBDataVELK.Server = QStringLiteral("127.0.0.1");
    m_velk->IBDataVELK.Database = m_venda.banco().retaguarda().caminho();
    m_velk->IBDataVELK.Connect();
    ConectadoVELK = true;
}

void MundoEmissao::sqlRetaguarda(const QString& comandos) {
    m_venda.banco().retaguarda().executaSql(comandos);
}

// The column name is pasted into the SQL text, so it must be a plain column name or expression.
QVariant MundoEmissao::coluna(int venda, const QString& nome) {
    return valor(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2").arg(nome).arg(venda));
}

// Works in the order of a real sale: open, items, totals, payments. Payments and change are stored
// as given and not checked against the total, so the caller must pass amounts that agree.
int MundoEmissao::NovaVenda(const std::vector<int>& produtos, Currency preco, Currency desconto,
                            const std::vector<PagamentoTeste>& pagamentos, Currency troco) {
    const int venda = AbreCupom(0, 0, 0, 1, 1, 1, 0);
    CodVendaAtual = venda;
    Currency total;
    int ordem = 0;
    for (const int p : produtos) {
        // Lines are numbered from 1, and a repeated product gets a line of its own. Adding the
        // bare price to the total is right only because the quantity is fixed at one.
        VendeItem(venda, p, ++ordem, 1, 0, 0, Currency::DeInteiro(1), preco, {},
                  QStringLiteral("$"), false);
        total += preco;
    }
    TotalVenda = total;
    DescontoFechamento = desconto;
    TrocoFechamento = troco;
    // The net total is stored: for VendaPadrao 30 - 1 = 29, which the 50 in cash covers with 21 of
    // change.
    AtualizaTotalVenda(venda, QStringLiteral("VENDA AO CONSUMIDOR"), QString(), desconto,
                       total - desconto);
    PagamentosEfetuados.Inicia();
    QString formas;
    for (const PagamentoTeste& p : pagamentos) {
        TPagamentoEfetuado linha;
        linha.VALOR = p.valor;
        linha.DESCRICAO = p.descricao;
        linha.INDICE = QString::number(p.forma);
        linha.SAIUECF = QStringLiteral("N");
        linha.CODFORMA = p.forma;
        PagamentosEfetuados.Append(linha);
        formas += QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO VALUES (%1, %2, %3);")
                      .arg(venda)
                      .arg(p.forma)
                      .arg(p.valor.ParaTextoXml(2));
    }
    // The change row uses the fixed form code 2 and is written even when the change is zero.
    formas += QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO VALUES (%1, 2, %2);")
                  .arg(venda)
                  .arg(troco.ParaTextoXml(2));
    sql(formas);
    return venda;
}

int MundoEmissao::VendaPadrao() {
    return NovaVenda({1, 2, 3}, Currency::DeInteiro(10), Currency::DeInteiro(1),
                     {{1, QStringLiteral("DINHEIRO"), Currency::DeInteiro(50)}},
                     Currency::DeInteiro(21));
}

// The handler keeps a pointer to this object, which must therefore live until the script has
// answered its windows. Texts pile up in order of appearance; a window without a Men label leaves
// its title.
void MensagensVistas::Responde(velk::teste::RoteiroModal& roteiro, bool sim) {
    roteiro.espera(QString(), [this, sim](QDialog& janela) {
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            textos << men->text();
        else
            textos << janela.windowTitle();
        // A window lacking the wanted button is accepted even when sim is false, so that the modal
        // loop ends and the test goes on.
        if (auto* b =
                janela.findChild<QPushButton*>(sim ? QStringLiteral("Sim") : QStringLiteral("Nao")))
            b->click();
        else
            janela.accept();
    });
}

} // namespace teste
