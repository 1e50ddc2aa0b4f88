// The receipt as a person and a phone read it: PDFs of the three receipt
// templates read back with pdftotext, the QR code decoded with zbarimg from a
// rendering, the states a receipt can be in, and the template errors.
#include "ReciboTeste.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;
using testing::Not;

// An authorised receipt of ten items on each DANFE template: the folder is
// created, the file named by the key, and every text the consumer reads is there.
TEST(DANFCePdf, ReciboAutorizadoEmCadaModelo) {
    Recibo r;
    const NotaFiscal& nota = r.Nota();
    // 100 is SEFAZ's status for an authorised note. Without it there is no protocol to look for,
    // so the test stops here.
    ASSERT_EQ(nota.NFe().procNFe.cStat, 100);
    const QString nProt = nota.NFe().procNFe.nProt;
    ASSERT_FALSE(nProt.isEmpty());
    // The receipt time is held as a number of days; it is turned into the text expected right
    // after the protocol number.
    const QString dataProtocolo = DiasParaDataHora(nota.NFe().procNFe.dhRecbto)
                                      .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    // One receipt serves all three templates, so a text missing in one of them points to that
    // template and not to the data.
    for (const QString& modelo :
         {QStringLiteral("DANFeNFCe5_00.fr3"), QStringLiteral("DANFeNFCe48.fr3"),
          QStringLiteral("DANFeNFCea4.fr3")}) {
        SCOPED_TRACE(modelo.toStdString());
        // A new folder for each template: a file left by the previous one, which has the same
        // name, cannot satisfy the check below.
        QTemporaryDir raiz;
        // Three levels that do not exist yet; the export has to create them all.
        const QString pasta = raiz.filePath(QStringLiteral("pdf/loja/11222333000181"));
        r.danfe.SetFastFile(Modelo(modelo));
        r.danfe.SetPathPDF(pasta);
        r.danfe.ImprimirDANFEPDF(&nota.NFe());

        const QString arquivo = pasta + u'/' + r.Chave() + QStringLiteral("-nfe.pdf");
        EXPECT_EQ(r.danfe.ArquivoPDF(), arquivo);
        ASSERT_TRUE(QFileInfo(arquivo).isFile());
        GuardaPdf(arquivo, QFileInfo(modelo).baseName() + QStringLiteral("-autorizada.pdf"));

        const QString texto = TextoDoPdf(arquivo);
        const std::string t = texto.toStdString();
        EXPECT_THAT(t, HasSubstr("MERCADINHO BOM PRECO LTDA"));
        EXPECT_THAT(t, HasSubstr("11.222.333/0001-81"));
        // In homologação the first description is the one the law requires.
        EXPECT_THAT(t, HasSubstr("NOTA FISCAL EMITIDA EM AMBIENTE DE"));
        EXPECT_THAT(t, HasSubstr("1,00"));
        // Items 2 to 9 are named "PRODUTO DE TESTE 02" to "09" and cost as many reais as their
        // number. Item 1 costs 1,00 under the homologação text and the tenth is the drill at
        // 1.234,50, so the total is 45,00 + 1.234,50 = 1.279,50.
        for (int i = 2; i <= 9; ++i) {
            EXPECT_THAT(t, HasSubstr(QStringLiteral("PRODUTO DE TESTE %1")
                                         .arg(i, 2, 10, QLatin1Char('0'))
                                         .toStdString()));
            EXPECT_THAT(t, HasSubstr(QStringLiteral("%1,00").arg(i).toStdString()));
        }
        EXPECT_THAT(t, HasSubstr("FURADEIRA DE IMPACTO 800W"));
        EXPECT_THAT(t, HasSubstr("1.234,50"));
        EXPECT_THAT(t, HasSubstr("1.279,50")); // total
        EXPECT_THAT(t, HasSubstr("Dinheiro"));
        EXPECT_THAT(t, HasSubstr("1.400,00"));
        // 1.400,00 paid less 1.279,50 leaves 120,50.
        EXPECT_THAT(t, HasSubstr("Troco R$ 120,50"));
        EXPECT_THAT(t, HasSubstr("CONSUMIDOR NÃO IDENTIFICADO"));
        EXPECT_THAT(t, HasSubstr(FormatarChaveAcesso(r.Chave()).toStdString()));
        EXPECT_THAT(t, HasSubstr((nProt + u' ' + dataProtocolo).toStdString()));
        EXPECT_THAT(t, HasSubstr("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"));
        // The phrase is given up to its last word because the homologação notice also starts with
        // "EMITIDA EM".
        EXPECT_THAT(t, Not(HasSubstr("EMITIDA EM CONTINGÊNCIA")));
        EXPECT_THAT(t, HasSubstr("Tributos Totais Incidentes"));

        // The list must match as a whole: one code on the page, holding exactly the document's
        // text.
        EXPECT_EQ(CodigosDoPdf(arquivo), QStringList{nota.NFe().infNFeSupl.qrCode});
    }
}

// The states a receipt can be in, as the 80 mm receipt shows them.
TEST(DANFCePdf, ContingenciaHomologacaoETributos) {
    struct Caso {
        const char* nome;
        TFisTipoEmissao tpEmis;
        bool autorizar;
        bool semTributos;
        bool contingencia; // both contingency bands and the pending texts
        bool tributos;
    };
    // The first case is issued offline and left unauthorised. The other two are authorised
    // normally and differ only in the tax total, so a change in the tax line can have no other
    // cause.
    const Caso casos[] = {
        {"offline-pendente", teOffLine, false, false, true, true},
        {"autorizada", teNormal, true, false, false, true},
        {"sem-tributos", teNormal, true, true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from a new document, so no setting of one case leaks into the next.
        TNFe nfe = NFCeDezItens();
        nfe.Ide.tpEmis = c.tpEmis;
        // A note issued in contingency has to state when it began and why. Both are set before
        // Recibo takes the document over.
        if (c.tpEmis == teOffLine) {
            nfe.Ide.dhCont = nfe.Ide.dEmi;
            nfe.Ide.xJust = QStringLiteral("Sem comunicação com a SEFAZ autorizadora");
        }
        // A default Currency is zero, and a zero tax total is what should hide the tax line.
        if (c.semTributos)
            nfe.Total.ICMSTot.vTotTrib = Currency();
        Recibo r(nfe, c.autorizar);
        QTemporaryDir pasta;
        r.danfe.SetPathPDF(pasta.path());
        r.danfe.ImprimirDANFEPDF(&r.Nota().NFe());
        const QString arquivo = r.danfe.ArquivoPDF();
        ASSERT_TRUE(QFileInfo(arquivo).isFile());
        GuardaPdf(arquivo, QStringLiteral("DANFeNFCe5_00-%1.pdf").arg(QLatin1String(c.nome)));
        const std::string t = TextoDoPdf(arquivo).toStdString();

        // The report keeps its objects' flags after the export, so each state is checked twice: on
        // the object and in the text of the PDF.
        TFisRelatorio& relatorio = r.danfe.Dados().frxReport();
        for (const char* banda : {"ChildContingenciaCabecalho", "ChildContingenciaIdentificacao"})
            EXPECT_EQ(relatorio.FindObject(QLatin1String(banda))->Visivel, c.contingencia) << banda;
        // Expected in all three cases, the pending receipt included.
        EXPECT_TRUE(relatorio.FindObject(QStringLiteral("Memo25"))->Visivel);
        EXPECT_THAT(t, HasSubstr("Protocolo de autorização"));
        EXPECT_EQ(relatorio.FindObject(QStringLiteral("ValorTributos"))->Visivel, c.tributos);
        // Comparing "found" with the expected flag covers presence and absence in one line;
        // HasSubstr alone would need a branch.
        EXPECT_EQ(t.find("Tributos Totais Incidentes") != std::string::npos, c.tributos);
        EXPECT_EQ(t.find("EMITIDA EM CONTINGÊNCIA") != std::string::npos, c.contingencia);
        EXPECT_EQ(t.find("Pendente de autorização") != std::string::npos, c.contingencia);
        EXPECT_THAT(t, HasSubstr("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"));
        // The offline receipt's QR code carries its offline text.
        const QString qrCode = r.Nota().NFe().infNFeSupl.qrCode;
        EXPECT_EQ(CodigosDoPdf(arquivo), QStringList{qrCode});
    }
}

// Weighed items print the document's quantity, so that each line adds up on
// paper: 0,347 kg x 6,99 = 2,42 and 0,2332 kg x 42,90 = 10,00; a unit still
// prints 1,00, and the trailing zero of 0,3470 is left out.
TEST(DANFCePdf, QuantidadeComAsCasasDoDocumento) {
    // The first two of the three items become weighed goods; the third stays a unit and supplies
    // the "1,00 UN x 1.234,50" line.
    TNFe nfe = NFCeDezItens(3);
    struct Item {
        const char* quantidade;
        const char* preco;
        const char* vProd;
    };
    const Item itens[] = {{"0.3470", "6.99", "2.42"}, {"0.2332", "42.90", "10.00"}};
    // Starts from the document's own sum and swaps item by item, which leaves 2,42 + 10,00 plus
    // the item not touched.
    Currency total = nfe.Total.ICMSTot.vProd;
    for (int i = 0; i < 2; ++i) {
        TProd& p = nfe.Det.Items(i).Prod;
        // Has to run before p.vProd is overwritten below, as it takes the old value out of the
        // sum.
        total = total - p.vProd + C(itens[i].vProd);
        p.uCom = p.uTrib = QStringLiteral("KG");
        p.qCom = p.qTrib = C(itens[i].quantidade);
        p.vUnCom = p.vUnTrib = C(itens[i].preco).ParaDouble();
        p.vProd = C(itens[i].vProd);
    }
    nfe.Total.ICMSTot.vProd = total;
    nfe.Total.ICMSTot.vNF = total;
    // The payment stays as it was, so the change must follow the new total or the receipt would no
    // longer add up.
    nfe.pag.vTroco = nfe.pag.Items(0).vPag - total;
    Recibo r(nfe);
    // The altered amounts must still lead to an authorised receipt before its print is worth
    // checking.
    ASSERT_EQ(r.Nota().NFe().procNFe.cStat, 100);

    for (const char* modelo : {"DANFeNFCe5_00.fr3", "DANFeNFCe48.fr3", "DANFeNFCea4.fr3"}) {
        SCOPED_TRACE(modelo);
        QTemporaryDir pasta;
        r.danfe.SetFastFile(Modelo(QLatin1String(modelo)));
        r.danfe.SetPathPDF(pasta.path());
        r.danfe.ImprimirDANFEPDF(&r.Nota().NFe());
        const QString arquivo = r.danfe.ArquivoPDF();
        ASSERT_TRUE(QFileInfo(arquivo).isFile());
        GuardaPdf(arquivo,
                  QFileInfo(QLatin1String(modelo)).baseName() + QStringLiteral("-quantidades.pdf"));
        const std::string t = TextoDoPdf(arquivo).toStdString();
        // On the A4 template only the quantity is looked for; on the other two it is followed by
        // unit and price in one run of text.
        if (QLatin1String(modelo) == QLatin1String("DANFeNFCea4.fr3")) {
            EXPECT_THAT(t, HasSubstr("0,347"));
            EXPECT_THAT(t, HasSubstr("0,2332"));
        } else {
            EXPECT_THAT(t, HasSubstr("0,347 KG x 6,99"));
            EXPECT_THAT(t, HasSubstr("0,2332 KG x 42,90"));
            EXPECT_THAT(t, HasSubstr("1,00 UN x 1.234,50"));
        }
        // Needed besides the checks above, because "0,3470" also contains "0,347" and would pass
        // them.
        EXPECT_THAT(t, Not(HasSubstr("0,3470")));
        EXPECT_THAT(t, HasSubstr("2,42"));
        EXPECT_THAT(t, HasSubstr("10,00"));
    }
}

// A cancelled print shows the cancellation and always clears the flag.
TEST(DANFCePdf, ImpressaoCancelada) {
    Recibo r;
    // With an unknown printer the call fails only after the tables are filled, so their content
    // can be examined without printing anything.
    r.danfe.SetImpressora(QStringLiteral("Impressora que nao existe"));
    const QString erro = MensagemDe([&] { r.danfe.ImprimirDANFECancelado(&r.Nota().NFe()); });
    EXPECT_EQ(erro, QStringLiteral("Impressora \"Impressora que nao existe\" não encontrada."));
    // The flag is reset although the call threw; otherwise the next ordinary print would come out
    // as cancelled.
    EXPECT_FALSE(r.danfe.Cancelada);
    const TFisTabelaMemoria& parametros = r.danfe.Dados().Tabela(QStringLiteral("Parametros"));
    EXPECT_THAT(parametros.Texto(QStringLiteral("Mensagem0")).toStdString(),
                HasSubstr("NFE CANCELADA"));
    EXPECT_EQ(parametros.Texto(QStringLiteral("Contingencia_Descricao")),
              QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"));

    // The same when the template itself fails.
    r.danfe.SetFastFile(QString());
    // The unknown printer is still set, yet the template's message is expected: the template is
    // checked first.
    EXPECT_EQ(MensagemDe([&] { r.danfe.ImprimirDANFECancelado(&r.Nota().NFe()); }),
              QStringLiteral("Caminho do arquivo de impressão do DANFE não assinalado."));
    EXPECT_FALSE(r.danfe.Cancelada);
}

// Template settings: a path (".fr3" in any case) must name a file; anything
// else is the template itself; our engine refuses what it cannot read.
TEST(DANFCePdf, ModelosEMensagens) {
    // Left unauthorised and short, since these cases are about the templates and not about the
    // receipt's content.
    Recibo r(NFCeDezItens(2), false);
    QTemporaryDir pasta;
    const QString ilegivel = pasta.filePath(QStringLiteral("Quebrado.FR3"));
    {
        QFile f(ilegivel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A template is JSON, so the parser stops at the first character, which gives the "posição
        // 1" of the expected message.
        f.write("<?xml version=\"1.0\"?><TfrxReport/>");
    }
    const QString faltando = pasta.filePath(QStringLiteral("Falta.FR3"));
    const QString faltandoMinusculo = pasta.filePath(QStringLiteral("falta.fr3"));
    struct Caso {
        int tipo; // 0 DANFE, 1 event, 2 voiding
        QString modelo;
        QString mensagem;
    };
    // A setting of blanks counts as none at all. A text ending in ".fr3" is taken for a path and
    // its error names the file; any other text is parsed as a template, and its error has no file
    // to name.
    const Caso casos[] = {
        {0, QString(), QStringLiteral("Caminho do arquivo de impressão do DANFE não assinalado.")},
        {0, QStringLiteral("   "),
         QStringLiteral("Caminho do arquivo de impressão do DANFE não assinalado.")},
        {0, faltando,
         QStringLiteral("Caminho do arquivo de impressão do DANFE \"%1\" inválido.").arg(faltando)},
        {0, faltandoMinusculo,
         QStringLiteral("Caminho do arquivo de impressão do DANFE \"%1\" inválido.")
             .arg(faltandoMinusculo)},
        {1, QString(), QStringLiteral("Caminho do arquivo de impressão do EVENTO não assinalado.")},
        {1, faltando,
         QStringLiteral("Caminho do arquivo de impressão do EVENTO \"%1\" inválido.")
             .arg(faltando)},
        {2, QString(),
         QStringLiteral("Caminho do arquivo de impressão de INUTILIZAÇÃO não assinalado.")},
        {2, faltando,
         QStringLiteral("Caminho do arquivo de impressão de INUTILIZAÇÃO \"%1\" inválido.")
             .arg(faltando)},
        {0, ilegivel,
         QStringLiteral("Arquivo de impressão do DANFE \"%1\" ilegível: modelo ilegível "
                        "(illegal value, posição 1)")
             .arg(ilegivel)},
        {0, QStringLiteral("isto não é um modelo"),
         QStringLiteral("Modelo de impressão do DANFE ilegível: modelo ilegível (illegal value, "
                        "posição 1)")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modelo.toStdString());
        TFisNFeDANFCEFR& d = r.danfe;
        // All three settings are renewed in every pass and only the one under test is bad, so the
        // message cannot come from another template or from the case before.
        d.SetFastFile(c.tipo == 0 ? c.modelo : Modelo(QStringLiteral("DANFeNFCe5_00.fr3")));
        d.SetFastFileEvento(c.tipo == 1 ? c.modelo : Modelo(QStringLiteral("EventosNFCe.fr3")));
        d.SetFastFileInutilizacao(c.tipo == 2 ? c.modelo
                                              : Modelo(QStringLiteral("INUTILIZACAONFCE.fr3")));
        // No event or voiding has been made here, so the template's message must come before
        // either is looked for.
        const QString erro = MensagemDe([&] {
            QBuffer destino;
            destino.open(QIODevice::WriteOnly);
            if (c.tipo == 0)
                d.ImprimirDANFEPDF(destino, &r.Nota().NFe());
            else if (c.tipo == 1)
                d.ImprimirEVENTOPDF(destino);
            else
                d.ImprimirINUTILIZACAOPDF(destino);
        });
        EXPECT_EQ(erro, c.mensagem);
    }

    // The template text itself, from memory.
    QFile modelo(Modelo(QStringLiteral("DANFeNFCe48.fr3")));
    ASSERT_TRUE(modelo.open(QIODevice::ReadOnly));
    // The content does not end in ".fr3", so it is read as the template itself.
    r.danfe.SetFastFile(QString::fromUtf8(modelo.readAll()));
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    r.danfe.ImprimirDANFEPDF(pdf, &r.Nota().NFe());
    EXPECT_TRUE(pdf.data().startsWith("%PDF-"));
    // Earlier cases used templates from files; the name of the last one must not linger.
    EXPECT_TRUE(r.danfe.Dados().frxReport().FileName.isEmpty());

    // Operations the receipt report leaves to the base.
    EXPECT_EQ(MensagemDe([&] { r.danfe.ImprimirDANFEResumidoPDF(&r.Nota().NFe()); }),
              QStringLiteral("ImprimirDANFEResumidoPDF não implementado em: TFisNFeDANFCEFR"));
    EXPECT_EQ(MensagemDe([&] { r.danfe.ImprimirCupomVerde(QString(), QString()); }),
              QStringLiteral("ImprimirCupomVerde não implementado em: TFisNFeDANFCEFR"));

    // Without a component the notes cannot be found.
    TFisNFeDANFCEFR solto;
    // All three templates are valid, which leaves the missing component as the one thing to
    // complain about.
    solto.SetFastFile(Modelo(QStringLiteral("DANFeNFCe5_00.fr3")));
    solto.SetFastFileEvento(Modelo(QStringLiteral("EventosNFCe.fr3")));
    solto.SetFastFileInutilizacao(Modelo(QStringLiteral("INUTILIZACAONFCE.fr3")));
    // std::function gives the three lambdas, each of its own type, a common one to loop over.
    for (const auto& acao : std::initializer_list<std::function<void()>>{
             [&] { solto.ImprimirDANFEPDF(); }, [&] { solto.ImprimirEVENTOPDF(); },
             [&] { solto.ImprimirINUTILIZACAOPDF(); }})
        EXPECT_EQ(MensagemDe(acao), QStringLiteral("Propriedade FisNFe não assinalada."));
    EXPECT_EQ(MensagemDe([] { TFisNFeFRClass dados(nullptr); }),
              QStringLiteral("AOwner deve ser do tipo TFisDFeDANFeReport"));
}

// A note of the list exported on its own prints that note; without a note
// every note of the list is prepared, one after the other.
TEST(DANFCePdf, NotasDaLista) {
    // Number and code both enter the access key, so the second note gets a key, and a file name,
    // of its own.
    TNFe segunda = NFCeDezItens(2);
    segunda.Ide.nNF = 1002;
    segunda.Ide.cNF = 23456789;
    Recibo r(NFCeDezItens(3), false);
    NotaFiscal& nota2 = r.a.nfe.NotasFiscais().Add();
    nota2.NFe() = segunda;
    // Signed only once the document is in place, as the signature covers its content.
    nota2.Assinar();
    QTemporaryDir pasta;
    r.danfe.SetPathPDF(pasta.path());

    ASSERT_TRUE(nota2.ImprimirPDF());
    // The index counts from 1, so the second note is 2; 0 stands for the whole list.
    EXPECT_EQ(r.danfe.IndexImpressaoIndividual(), 2);
    EXPECT_EQ(QFileInfo(r.danfe.ArquivoPDF()).fileName(),
              nota2.NumID() + QStringLiteral("-nfe.pdf"));
    EXPECT_THAT(TextoDoPdf(r.danfe.ArquivoPDF()).toStdString(), HasSubstr("nº 1002"));

    // Printing the single note left the index at 2; it must go back to 0 for both notes to be
    // prepared.
    r.danfe.SetIndexImpressaoIndividual(0);
    TFisRelatorio* preparado = r.danfe.PreparedReport();
    ASSERT_NE(preparado, nullptr);
    // Two notes, two pages: each receipt gets a page of its own.
    EXPECT_EQ(preparado->Paginas().size(), 2);
    // Now the first note alone, recognised by its number 1001 in the table the template reads.
    r.danfe.SetIndexImpressaoIndividual(1);
    ASSERT_NE(r.danfe.PreparedReport(), nullptr);
    EXPECT_EQ(r.danfe.Dados().Tabela(QStringLiteral("Identificacao")).Texto(QStringLiteral("NNF")),
              QStringLiteral("1001"));
    r.danfe.SetFastFile(QStringLiteral("  "));
    // Without a template PreparedReport answers null, where the print calls above throw.
    EXPECT_EQ(r.danfe.PreparedReport(), nullptr);
}

// The logo band shows only with a logo; the logo file's picture is printed.
TEST(DANFCePdf, LogoNoTitulo) {
    Recibo r(NFCeDezItens(1), false);
    QTemporaryDir pasta;
    const QString logo = pasta.filePath(QStringLiteral("logo.png"));
    QImage imagem(120, 40, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    imagem.fill(Qt::black);
    ASSERT_TRUE(imagem.save(logo));
    // Without the logo first, then with it, on the same report: the band hidden in the first pass
    // has to come back in the second.
    for (const bool comLogo : {false, true}) {
        r.danfe.SetLogo(comLogo ? logo : QString());
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        r.danfe.ImprimirDANFEPDF(pdf, &r.Nota().NFe());
        TFisRelatorio& relatorio = r.danfe.Dados().frxReport();
        EXPECT_EQ(relatorio.FindObject(QStringLiteral("ReportTitle1"))->Visivel, comLogo);
        if (comLogo) { // inside the title band: reached only when the band shows
            EXPECT_TRUE(relatorio.FindObject(QStringLiteral("ImgLogo"))->Visivel);
        }
        // Counts what was really laid out on the page, so a band flagged as hidden but still drawn
        // would be noticed.
        int imagens = 0;
        for (const TItemPagina& item : relatorio.Paginas().at(0).itens)
            imagens += item.tipo == TItemPagina::Imagem ? 1 : 0;
        EXPECT_EQ(imagens, comLogo ? 2 : 1); // the QR code is always there
    }
}
