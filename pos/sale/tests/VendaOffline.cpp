/*
 * Drives a checkout sale from barcode scan to printed receipt against a private CUPS queue, then
 * collects the database key, the signed XML, the PDF, its text and its QR codes in one
 * VendaImpressa. FechaSemConexao runs that same path with the connection off and adds the checks
 * of an offline receipt. ConfereAutorizadaComoImpressa comes last, once the sale has been
 * authorised, and compares that record with the mock SEFAZ's requests and the sale's row. The
 * steps share program globals such as ImpressoraNFCe, InternetAtiva and CodVendaAtual, so the
 * printer fixture must exist before the sale is closed.
 */
#include "VendaOffline.h"

#include "Func.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UFisNFeNotasFiscais.h"
#include "UJanelasConsulta.h"
#include "UPortas.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velk::Currency;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace teste {

namespace {

// A file that can't be opened reads as empty, which callers notice because ElementoNFe then finds
// nothing.
QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits up to two minutes and returns standard output only; a program that fails to start gives an
// empty string.
QString Executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// On failure fila stays empty and erro holds the reason, so pronta() has to be asked before
// selling.
ImpressoraDANFE::ImpressoraDANFE() {
    if (!cups.ativo()) {
        erro = cups.erro();
        return;
    }
    // The receipt templates, as the program folder holds them.
    const QString modelos = velk::PastaPrograma() + QStringLiteral("Report");
    if (!QFileInfo::exists(modelos))
        QFile::link(QDir(velk::teste::PastaDados() + QStringLiteral("/../../fiscal/print/Report"))
                        .absolutePath(),
                    modelos);
    ImpressoraNFCe = QStringLiteral("DANFE Caixa 1");
    const QString nome = velk::NomeFilaCups(ImpressoraNFCe);
    if (cups.criaFila(nome, &erro))
        fila = nome;
}

// The printer name is a global of the program and would otherwise outlive the queue it points to.
ImpressoraDANFE::~ImpressoraDANFE() {
    ImpressoraNFCe.clear();
}

QByteArray ElementoNFe(const QByteArray& xml) {
    const qsizetype inicio = xml.indexOf("<NFe ");
    const qsizetype fim = xml.indexOf("</NFe>", inicio);
    // The 6 is the length of the closing tag, which belongs to the slice.
    return inicio < 0 || fim < 0 ? QByteArray() : xml.mid(inicio, fim + 6 - inicio);
}

QString Campo(const QByteArray& xml, const QString& nome) {
    // Attributes are accepted only after a space, so asking for vNF does not match a longer name
    // such as vNFTot. The lazy group stops at the first closing tag.
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    // The ampersand is decoded last: decoded first, "&amp;lt;" would turn into "&lt;" and then
    // wrongly into "<".
    return re.match(QString::fromUtf8(xml))
        .captured(1)
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

VendaImpressa FechaNoCaixa(MundoCaixa& m, ImpressoraDANFE& impressora,
                           const std::vector<PagamentoDigitado>& pagamentos,
                           const ConsumidorDigitado& consumidor, const QString& foto,
                           bool comInternet) {
    VendaImpressa v;
    // The price is set in the terminal and in the back office alike, so a product refresh during
    // the scan can't bring back another total.
    m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 48 WHERE COD_PRO = 1;"));
    m.fechamento().sqlRetaguarda(
        QStringLiteral("UPDATE PRODUTO SET PVENDA = 48 WHERE CODIGO = 1;"));
    TFrmVendasCaixa& tela = m.AbreTela();
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(48));
    v.venda = CodVendaAtual;
    // Switched only after the scan, so just the closing runs under the requested connection state;
    // it is set back to true below.
    InternetAtiva = comInternet;
    if (!consumidor.cpf.isEmpty())
        RegistraJanelasConsulta();
    // Lives outside the block because the scripted answer writes the question's text into it by
    // reference.
    QString pergunta;
    {
        // Each window's handler is registered before the key that opens it, because a modal window
        // keeps control until it is closed.
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            if (!consumidor.cpf.isEmpty()) {
                roteiro.espera(QStringLiteral("Dados do Cliente Avulso"), [&](QDialog& c) {
                    c.findChild<QLineEdit*>(QStringLiteral("EdtNome"))->setText(consumidor.nome);
                    c.findChild<QLineEdit*>(QStringLiteral("EdtCNPJ"))->setText(consumidor.cpf);
                    c.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                });
                Ativa(j);
                Tecla(Qt::Key_F7);
            }
            double pago = 0;
            for (const PagamentoDigitado& p : pagamentos) {
                DigitaNaForma(j, p.forma, p.valor);
                // Thousands dots go before the comma becomes the decimal point: "1.050,00" becomes
                // "1050,00", then "1050.00". In the other order the decimal point would be lost
                // too.
                pago += QString(p.valor).replace(u'.', QString()).replace(u',', u'.').toDouble();
            }
            Foto(j, foto);
            // The change window is expected only on overpayment: "50,00" exceeds 48, while "20,00"
            // plus "28,00" does not.
            if (pago > 48)
                roteiro.espera(QStringLiteral("Troco"), [](QDialog& t) { t.accept(); });
            roteiro.espera(TituloVELK(), Responde(pergunta, true));
            Tecla(Qt::Key_F5);
        });
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    InternetAtiva = true;
    // Replaces the registered query windows with empty entries, so they don't carry over into the
    // next sale.
    if (!consumidor.cpf.isEmpty())
        for (const char* nome :
             {"TFrmConsCli", "TFrmDadosClienteAvulso", "TFrmConsProd", "TFrmConsProdVelk",
              "TFrmConsProdCodBarra", "TFrmProdutoNaoCadastrado", "TfrmQuantidadePreco"})
            RegistraJanela(QString::fromLatin1(nome), {});
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    v.chave =
        m.terminal(QStringLiteral("SELECT CHAVE_NFCE FROM VENDAS WHERE COD_VEN = %1").arg(v.venda));
    EXPECT_EQ(v.chave.size(), 44) << s(v.chave);

    // The document the closing signed and kept, from its file.
    if (DM->NFCe.NotasFiscais().Count() == 1) {
        velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
        EXPECT_EQ(nota.NumID(), v.chave);
        v.documento = LeArquivo(velk::MapeiaCaminho(nota.CalcularNomeArquivoCompleto()));
    }
    EXPECT_FALSE(ElementoNFe(v.documento).isEmpty());

    // What the printer got.
    const QList<int> jobs = impressora.cups.aguardaJobs(impressora.fila, 1);
    EXPECT_EQ(jobs.size(), 1) << s(impressora.cups.finalDoLog());
    // Without a job the result goes back with pdf, texto and codigos empty.
    if (jobs.isEmpty())
        return v;
    v.pdf = impressora.cups.bytesDoJob(jobs.front());
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("danfe.pdf"));
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(v.pdf);
    f.close();
    const QString guardado = velk::teste::PastaSaidaTeste(QStringLiteral("danfe")) + u'/' + foto +
                             QStringLiteral(".pdf");
    // QFile::copy refuses to overwrite, so an earlier run's PDF has to go first. The copy is
    // needed because the temporary folder disappears on return.
    QFile::remove(guardado);
    QFile::copy(arquivo, guardado);
    // Runs of whitespace shrink to one space, so a phrase can be found whatever the column gaps
    // and line breaks of the layout.
    v.texto = Executa(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), arquivo, QStringLiteral("-")})
                  .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const QString base = pasta.filePath(QStringLiteral("pagina"));
    // Renders page one only; -singlefile leaves the page number out of the name, giving exactly
    // base plus ".png".
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                       QStringLiteral("-png"), QStringLiteral("-singlefile"), arquivo, base});
    QFile::copy(base + QStringLiteral(".png"),
                velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + foto +
                    QStringLiteral("-danfe.png"));
    // All symbologies are disabled before QR is enabled, so no other barcode counts as a code.
    QString codigos =
        Executa(QStringLiteral("zbarimg"),
                {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                 QStringLiteral("-Sqrcode.enable"), base + QStringLiteral(".png")});
    while (codigos.endsWith(u'\n'))
        codigos.chop(1);
    // Splitting an empty string would give one empty entry, making an unreadable receipt look like
    // one code.
    v.codigos = codigos.isEmpty() ? QStringList() : codigos.split(u'\n');
    return v;
}

VendaImpressa FechaSemConexao(MundoCaixa& m, ImpressoraDANFE& impressora,
                              const std::vector<PagamentoDigitado>& pagamentos,
                              const ConsumidorDigitado& consumidor, const QString& foto) {
    VendaImpressa v = FechaNoCaixa(m, impressora, pagamentos, consumidor, foto, false);
    EXPECT_EQ(
        m.terminal(QStringLiteral("SELECT OFFLINE FROM VENDAS WHERE COD_VEN = %1").arg(v.venda)),
        QStringLiteral("1"));
    // The 35th digit of the access key is the emission type, and 9 is the NFC-e offline
    // contingency.
    EXPECT_EQ(v.chave.mid(34, 1), QStringLiteral("9")) << s(v.chave);
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
    // An offline document says since when and why.
    EXPECT_EQ(Campo(v.documento, QStringLiteral("tpEmis")), QStringLiteral("9"));
    // A full timestamp with offset has 25 characters: 19 for "2024-01-31T10:20:30" and 6 for
    // "-03:00".
    EXPECT_EQ(Campo(v.documento, QStringLiteral("dhCont")).size(), 25)
        << s(Campo(v.documento, QStringLiteral("dhCont")));
    EXPECT_EQ(Campo(v.documento, QStringLiteral("xJust")),
              QStringLiteral("Sem comunicacao com a SEFAZ"));
    return v;
}

// Call it after the pending sale has been sent. A failed ASSERT leaves only this function, so the
// caller's test carries on.
void ConfereAutorizadaComoImpressa(MundoCaixa& m, ImpressoraDANFE& impressora,
                                   const VendaImpressa& v) {
    const QByteArray impresso = ElementoNFe(v.documento);
    ASSERT_FALSE(impresso.isEmpty());
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_TRUE(pedidos[0].erroSchema.isEmpty()) << s(pedidos[0].erroSchema);
    // As it went over the wire.
    EXPECT_EQ(ElementoNFe(pedidos[0].envelope), impresso);

    const auto coluna = [&](const char* nome) {
        return m.terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                              .arg(QString::fromLatin1(nome))
                              .arg(v.venda));
    };
    EXPECT_EQ(coluna("CHAVE_NFCE"), v.chave);
    EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("0"));
    EXPECT_EQ(s(coluna("NFCE_STATUS")), "Autorizada");
    const QString protocolo = coluna("NFCE_PROTOCOLO");
    EXPECT_FALSE(protocolo.isEmpty());

    const QByteArray xml = m.terminal(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = "
                                                     "%1")
                                          .arg(v.venda))
                               .toUtf8();
    EXPECT_TRUE(xml.contains("<nfeProc")) << xml.left(200).toStdString();
    EXPECT_EQ(ElementoNFe(xml), impresso);
    // The protocol fields are read from this point on, so equally named elements earlier in the
    // XML can't be picked up. A cStat of 100 means use authorised.
    const qsizetype prot = xml.indexOf("<protNFe");
    ASSERT_GE(prot, 0);
    EXPECT_EQ(Campo(xml.mid(prot), QStringLiteral("chNFe")), v.chave);
    EXPECT_EQ(Campo(xml.mid(prot), QStringLiteral("nProt")), protocolo);
    EXPECT_EQ(Campo(xml.mid(prot), QStringLiteral("cStat")), QStringLiteral("100"));
    EXPECT_EQ(m.sefaz().protocolo(v.chave).isEmpty(), false);

    // The QR code the customer holds is the authorised document's.
    ASSERT_EQ(v.codigos.size(), 1) << s(v.codigos.join(u'|'));
    EXPECT_EQ(v.codigos.front(), Campo(xml, QStringLiteral("qrCode")));
    EXPECT_TRUE(v.codigos.front().contains(v.chave + QStringLiteral("|3|")));
    // The bars on both sides demand the whole field, so 48.00 can't match inside 148.00.
    EXPECT_TRUE(v.codigos.front().contains(u'|' + Campo(xml, QStringLiteral("vNF")) + u'|'))
        << s(v.codigos.front());

    // Nothing new for the printer.
    EXPECT_FALSE(ImprimirNFCe);
    // Counts every completed job of the queue, so the fixture must have served this one sale only.
    EXPECT_EQ(impressora.jobs(), 1);
}

} // namespace teste
