// The TXT layout texts and the TXT reader: layout lines per version, every
// conversion of LerCampo, the record rules and the two published TXT files.
#include "NFeLayoutTXT.h"
#include "NFeRTXT.h"
#include "UCp1252.h"
#include "UFisCampo.h"
#include "UFisException.h"
#include "UFisLimiteDocumento.h"
#include "UFisNFe.h"
#include "VelkTeste.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brindor::teste {
namespace {

using velk::Currency;
using velk::TNFe;

QStringList Linhas(const QString& versao) {
    return MontaLayoutTXT(versao).split(u'\n', Qt::SkipEmptyParts);
}

QString LinhaDe(const QString& versao, const QString& id) {
    for (const QString& l : Linhas(versao))
        if (l.startsWith(id + u'|') || l == id)
            return l;
    return {};
}

TEST(LayoutTxt, LinhasPorVersao) {
    const std::pair<const char*, int> casos[] = {
        {"4.00", 130}, {"3.10", 118}, {"2.00", 105}, {"1.10", 87}};
    for (const auto& [versao, linhas] : casos) {
        const QString texto = MontaLayoutTXT(QString::fromLatin1(versao));
        EXPECT_EQ(Linhas(QString::fromLatin1(versao)).size(), linhas) << versao;
        EXPECT_TRUE(texto.endsWith(u'\n'));
        EXPECT_EQ(texto, texto.toUpper()) << versao;
        EXPECT_TRUE(texto.startsWith(QStringLiteral("NOTA FISCAL|1\nA|") +
                                     QString::fromLatin1(versao) + QStringLiteral("|^ID^\n")))
            << versao;
    }
    for (const char* invalida : {"4.0", "5.00", " 4.00", "", "4.00 "})
        EXPECT_TRUE(MontaLayoutTXT(QString::fromLatin1(invalida)).isEmpty()) << invalida;
    EXPECT_TRUE(Linhas(QStringLiteral("4.00")).contains(QStringLiteral("N|")));
    EXPECT_TRUE(Linhas(QStringLiteral("3.10")).contains(QStringLiteral("N")));
    EXPECT_EQ(LinhaDe(QStringLiteral("2.00"), QStringLiteral("C")),
              QStringLiteral("C|XNome¨|XFant¨|IE¨|IEST¨|IM¨|CNAE¨|CRT¨").toUpper());
    EXPECT_EQ(LinhaDe(QStringLiteral("4.00"), QStringLiteral("C02")),
              LinhaDe(QStringLiteral("1.10"), QStringLiteral("C02")));
}

TEST(LayoutTxt, PosicaoDasTags) {
    TNFe nfe;
    TNFeRTXT leitor(&nfe);
    const QString b = LinhaDe(QStringLiteral("4.00"), QStringLiteral("B"));
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("CUF"), b), 1);
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("CNF"), b), 2);
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("XJUST"), b), 22);
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("INDPAG"), b), 0);
    const QString c = LinhaDe(QStringLiteral("4.00"), QStringLiteral("C"));
    for (const char* tag : {"xNome", "XNOME", "xnome", "XnOmE"})
        EXPECT_EQ(leitor.LocalizarPosicaoTAG(QString::fromLatin1(tag).toUpper(), c), 1) << tag;
    const QString n03 = LinhaDe(QStringLiteral("4.00"), QStringLiteral("N03"));
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("VBC"), n03), 4);
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("VBCST"), n03), 13);
    EXPECT_EQ(leitor.LocalizarPosicaoTAG(QStringLiteral("VBCFCP"), n03), 7);
}

// ---- reading --------------------------------------------------------------------------

class Txt {
public:
    // Writes the lines joined by `quebra` as CP1252 and reads them.
    explicit Txt(const QStringList& linhas, const QString& quebra = QStringLiteral("\r\n"))
        : leitor(&nfe) {
        escreve(velk::ParaCp1252(linhas.join(quebra) + quebra));
    }
    explicit Txt(const QByteArray& bytes) : leitor(&nfe) { escreve(bytes); }

    bool ler() { return leitor.LerTxt(); }
    // The message of the exception the reading raises ("" when none).
    QString erro() {
        try {
            leitor.LerTxt();
        } catch (const velk::EFisException& e) {
            return e.Mensagem();
        }
        return {};
    }
    // Prepares one record of `versao` and asks for a field.
    QVariant campo(velk::TFisTipoCampo tipo, const QString& tag) {
        return leitor.LerCampo(tipo, tag);
    }

    TNFe nfe;
    TNFeRTXT leitor;
    QTemporaryDir dir;

private:
    void escreve(const QByteArray& bytes) {
        QFile f(dir.path() + QStringLiteral("/nota.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_TRUE(leitor.CarregarArquivo(f.fileName()));
    }
};

QStringList Nota(const QString& versao, const QStringList& registros) {
    return QStringList{QStringLiteral("NOTAFISCAL|1|"),
                       QStringLiteral("A|") + versao + QStringLiteral("|NFe1234|")} +
           registros;
}

// One record read in 4.00: a field of it, or the field error's message.
struct CasoCampo {
    const char* registro;
    velk::TFisTipoCampo tipo;
    const char* tag;
    QVariant esperado; // invalid: the field error is expected with `mensagem`
    const char* mensagem = "";
};

TEST(LeitorTxt, LerCampoPorTipo) {
    using namespace velk;
    const QDateTime maio(QDate(2024, 5, 1), QTime(10, 20, 30));
    const CasoCampo casos[] = {
        {"Z||&amp;amp;lt;", tcStr, "infCpl", QStringLiteral("<")},
        {"Z||  a &amp; b &#39;c&#39; &quot;d&quot; &gt;  ", tcStr, "infCpl",
         QStringLiteral("a & b 'c' \"d\" >")},
        {"Z||caf&#xE9;", tcStr, "infCpl", QStringLiteral("café")},
        {"Z||x&#xZZ;y", tcStr, "infCpl", QStringLiteral("xZZy")},
        {"Z||<![CDATA[a &amp; b]]>", tcStr, "infCpl", QStringLiteral("a &amp; b")},
        {"Z||§abc", tcStr, "infCpl", QString()},
        {"BA02|  chave  ", tcEsp, "refNFe", QStringLiteral("chave  ")},
        {"B|12.345", tcInt, "cUF", 12345},
        {"B|-5", tcInt, "cUF", 5},
        {"B|", tcInt, "cUF", 0},
        {"B|4294967296", tcInt, "cUF", QVariant(),
         "Erro ao ler o campo cUF. Conteúdo inválido = 4294967296"},
        {"W02|1.234,56", tcDe2, "vBC", 1234.56},
        {"W02|1,5", tcDe2, "vBC", 1.5},
        {"W02|1.5", tcDe2, "vBC", 1.5},
        {"W02|", tcDe2, "vBC", 0.0},
        {"W02|-1.5", tcDe2, "vBC", QVariant(), "Erro ao ler o campo vBC. Conteúdo inválido = -1.5"},
        {"W02|abc", tcDe2, "vBC", QVariant(), "Erro ao ler o campo vBC. Conteúdo inválido = abc"},
        {"B|||||||2024-05-01T10:20:30-03:00", tcDatHor, "dhEmi", DataHoraParaDias(maio)},
        {"B|||||||", tcDatHor, "dhEmi", 0.0},
        {"B||||||| 2024-05-01", tcDatHor, "dhEmi", QVariant(),
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-05-01"},
        {"B|||||||2024-02-30T10:00:00", tcDatHor, "dhEmi", QVariant(),
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-02-30T10:00:00"},
        {"Y07||2024-05-01", tcDat, "dVenc", DataHoraParaDias(QDateTime(maio.date(), QTime(0, 0)))},
        {"C|nome", tcStr, "XNOME", QStringLiteral("nome")},
        {"C|nome", tcStr, "xnome", QStringLiteral("nome")},
        {"C|nome", tcStr, "CNPJ", QString()},
        {"C|nome", tcStr, "IE", QString()},
        {"C|nome", tcInt64, "xFant", 0},
        {"C|nome", tcBool, "xNome", QVariant(),
         "Erro ao ler o campo xNome. Conteúdo inválido = nome"},
    };
    for (const CasoCampo& c : casos) {
        Txt txt(Nota(QStringLiteral("4.00"), {}));
        ASSERT_TRUE(txt.ler());
        try {
            txt.leitor.LerRegistro(QChar(0x00A7) + QString::fromUtf8(c.registro) + u'|');
            const QVariant v = txt.campo(c.tipo, QString::fromLatin1(c.tag));
            ASSERT_TRUE(c.esperado.isValid())
                << c.registro << " gave " << v.toString().toStdString();
            if (c.esperado.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(v.toDouble(), c.esperado.toDouble()) << c.registro;
            else
                EXPECT_EQ(v.toString(), c.esperado.toString()) << c.registro;
        } catch (const velk::EFisException& e) {
            EXPECT_FALSE(c.esperado.isValid()) << c.registro << ": " << e.what();
            EXPECT_EQ(e.Mensagem(), QString::fromUtf8(c.mensagem)) << c.registro;
        }
    }
}

TEST(LeitorTxt, HoraEDataDeVersoesAntigas) {
    Txt txt(Nota(QStringLiteral("2.00"),
                 {QStringLiteral("B|31|1|VENDA|0|55|1|7|2024-05-01|2024-05-02|08:30:15|1"),
                  QStringLiteral("W17|1.00|2.00|3.00|4.00|5.00")}));
    ASSERT_TRUE(txt.ler());
    EXPECT_EQ(velk::DiasParaDataHora(txt.nfe.Ide.dEmi).date(), QDate(2024, 5, 1));
    EXPECT_EQ(velk::DiasParaDataHora(txt.nfe.Ide.dSaiEnt).date(), QDate(2024, 5, 2));
    EXPECT_EQ(velk::DiasParaDataHora(txt.nfe.Ide.hSaiEnt).time(), QTime(8, 30, 15));
    EXPECT_EQ(txt.nfe.Total.ISSQNtot.vCOFINS, Currency::DeInteiro(5));
    EXPECT_EQ(txt.nfe.Total.ISSQNtot.dCompet, 0.0);
    EXPECT_DOUBLE_EQ(txt.nfe.infNFe.Versao, 2.0);

    Txt erro(Nota(QStringLiteral("2.00"), {QStringLiteral("B|31|1|VENDA|0|55|1|7|01/05/2024")}));
    EXPECT_EQ(erro.erro(), QStringLiteral("Erro ao ler o campo dEmi. Conteúdo inválido = "
                                          "01/05/2024 (linha 3, registro B)"));
}

TEST(LeitorTxt, Cabecalhos) {
    const std::pair<const char*, bool> casos[] = {
        {"NOTAFISCAL|1|", true},  {"NOTA FISCAL|1", true},   {"NOTAFISCAL", true},
        {" NOTAFISCAL|1|", true}, {"notafiscal|1|", false},  {"Nota Fiscal|1", false},
        {"XNOTAFISCAL 1", false}, {"NOTA-FISCAL|1|", false},
    };
    for (const auto& [cabecalho, aceito] : casos) {
        Txt txt(QStringList{QString::fromLatin1(cabecalho), QStringLiteral("A|4.00|NFe1|"),
                            QStringLiteral("C|NOME")});
        EXPECT_EQ(txt.ler(), aceito) << cabecalho;
        if (!aceito)
            EXPECT_TRUE(txt.nfe == TNFe()) << cabecalho;
    }
    for (const char* a : {"A|4.0|NFe1", "A|5.00|NFe1", "A|", "A|2.0|x", "A| 4.00|NFe1"}) {
        Txt txt(QStringList{QStringLiteral("NOTAFISCAL|1|"), QString::fromLatin1(a),
                            QStringLiteral("C|NOME")});
        EXPECT_FALSE(txt.ler()) << a;
        EXPECT_TRUE(txt.nfe == TNFe()) << a;
    }
    Txt vazio(QByteArray{});
    EXPECT_FALSE(vazio.ler());
    Txt so(QStringList{QStringLiteral("NOTAFISCAL|1|")});
    EXPECT_THROW(so.ler(), velk::EFisException);

    TNFe nfe;
    TNFeRTXT leitor(&nfe);
    EXPECT_FALSE(leitor.CarregarArquivo(QStringLiteral("/nao/existe.txt")));
    EXPECT_FALSE(leitor.LerTxt());
}

TEST(LeitorTxt, RegrasDosRegistros) {
    Txt txt(
        Nota(QStringLiteral("4.00"), {QStringLiteral("C02|11111111000191"),
                                      QStringLiteral("C|EMITENTE"),
                                      QStringLiteral("c02a|22222222222"),
                                      QStringLiteral("C02|33333333000100"),
                                      QStringLiteral("C05|RUA|1||CENTRO|3106200|BH|MG|30000000||"),
                                      QStringLiteral("E|DEST|9"),
                                      QStringLiteral("E02|44444444000100"),
                                      QStringLiteral("E03|55555555555"),
                                      QStringLiteral("E05|RUA|2||B|3550308|SP|SP|01000000|249|EUA"),
                                      QStringLiteral("F|RUA F|3||B|1|X|MG|1||"),
                                      QStringLiteral(""),
                                      QStringLiteral("XX|ignorado"),
                                      QStringLiteral("H|1|"),
                                      QStringLiteral("I|P1||PROD|1234||5102|UN|1|2|2.00"),
                                      QStringLiteral("N|"),
                                      QStringLiteral("N10a|0|10"),
                                      QStringLiteral("O07|50|12.50"),
                                      QStringLiteral("O10|100.00|10.00|"),
                                      QStringLiteral("H|2|"),
                                      QStringLiteral("N10a|0|90"),
                                      QStringLiteral("O07|50|12.50"),
                                      QStringLiteral("O11|1|2|0.00"),
                                      QStringLiteral("H|3|"),
                                      QStringLiteral("N10A|0|20"),
                                      QStringLiteral("H|4|"),
                                      QStringLiteral("N10B|0|41"),
                                      QStringLiteral("H|5|"),
                                      QStringLiteral("N10b|0|60"),
                                      QStringLiteral("X25a|VAGAO 1"),
                                      QStringLiteral("X25b|BALSA 2"),
                                      QStringLiteral("YA|01|10.00")}));
    ASSERT_TRUE(txt.ler());
    const TNFe& n = txt.nfe;
    EXPECT_EQ(n.infNFe.ID, QStringLiteral("NFe1234|"));       // the closing "|" stays
    EXPECT_EQ(n.Emit.CNPJCPF, QStringLiteral("22222222222")); // C wiped C02; C02A kept
    EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(n.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(n.Dest.CNPJCPF, QStringLiteral("55555555555"));
    EXPECT_EQ(n.Dest.EnderDest.cPais, 249);
    EXPECT_EQ(n.Dest.EnderDest.xPais, QStringLiteral("EUA"));
    EXPECT_EQ(n.Retirada.cPais, 0);
    EXPECT_EQ(n.Retirada.xPais, QString());
    ASSERT_EQ(n.Det.Count(), 5);
    EXPECT_EQ(n.Det[0].Prod.nItem, 1);
    EXPECT_EQ(n.Det[4].Prod.nItem, 5);
    EXPECT_EQ(n.Det[0].Prod.CFOP, QStringLiteral("5102"));
    EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, velk::cstPart10);
    EXPECT_EQ(n.Det[1].Imposto.ICMS.CST, velk::cstPart90);
    EXPECT_EQ(n.Det[2].Imposto.ICMS.CST, velk::cst20);
    EXPECT_EQ(n.Det[3].Imposto.ICMS.CST, velk::cstRep41);
    EXPECT_EQ(n.Det[4].Imposto.ICMS.CST, velk::cstRep60);
    EXPECT_EQ(n.Det[0].Imposto.IPI.vIPI, Currency::DeEscalado(125000));
    EXPECT_EQ(n.Det[0].Imposto.IPI.vBC, Currency::DeInteiro(100));
    EXPECT_EQ(n.Det[1].Imposto.IPI.vIPI, Currency::DeEscalado(125000));
    EXPECT_EQ(n.Transp.vagao, QStringLiteral("VAGAO 1"));
    EXPECT_EQ(n.Transp.balsa, QStringLiteral("BALSA 2"));
    EXPECT_EQ(n.pag.Count(), 0); // YA is a group record in 4.00
}

TEST(LeitorTxt, DiferencasPorVersao) {
    const struct {
        const char* versao;
        const char* o;   // the O record as the version's layout writes it
        const char* q07; // likewise Q07 (vPIS from 3.10 on)
        Currency vPIS;
        int pagamentos;
        const char* clEnq;
    } casos[] = {
        // YA adds a payment below 4.00 even where the version's layout lacks it.
        {"1.10", "O|ENQ|CNPJ|SELO|2|999", "Q07|100.00|1.00", Currency::DeInteiro(3), 1, "ENQ"},
        {"2.00", "O|ENQ|CNPJ|SELO|2|999", "Q07|100.00|1.00", Currency::DeInteiro(3), 1, "ENQ"},
        {"3.10", "O|ENQ|CNPJ|SELO|2|999", "Q07|100.00|1.00|7.00", Currency::DeInteiro(7), 1, "ENQ"},
        {"4.00", "O|CNPJ|SELO|2|999", "Q07|100.00|1.00|7.00", Currency::DeInteiro(7), 0, ""},
    };
    for (const auto& c : casos) {
        Txt txt(
            Nota(QString::fromLatin1(c.versao),
                 {QStringLiteral("H|1|"), QString::fromLatin1(c.o), QStringLiteral("Q05|99|3.00"),
                  QString::fromLatin1(c.q07), QStringLiteral("YA|01|10.00")}));
        ASSERT_TRUE(txt.ler()) << c.versao;
        const auto& item = txt.nfe.Det[0];
        EXPECT_EQ(item.Imposto.PIS.vPIS, c.vPIS) << c.versao;
        EXPECT_EQ(txt.nfe.pag.Count(), c.pagamentos) << c.versao;
        EXPECT_EQ(item.Imposto.IPI.clEnq, QString::fromLatin1(c.clEnq)) << c.versao;
        EXPECT_EQ(item.Imposto.IPI.CNPJProd, QStringLiteral("CNPJ")) << c.versao;
    }
    // A record of one version in a file of another is not read one place off.
    const std::pair<const char*, const char*> deOutraVersao[] = {
        {"2.00", "Leiaute TXT desconhecido: o registro traz 3 campos e o leiaute 2.00 que este "
                 "programa lê tem 2 (linha 6, registro Q07)"},
        {"4.00", "Leiaute TXT desconhecido: o registro traz 5 campos e o leiaute 4.00 que este "
                 "programa lê tem 4 (linha 4, registro O)"},
    };
    for (const auto& [versao, mensagem] : deOutraVersao) {
        Txt txt(Nota(QString::fromLatin1(versao),
                     {QStringLiteral("H|1|"), QStringLiteral("O|ENQ|CNPJ|SELO|2|999"),
                      QStringLiteral("Q05|99|3.00"), QStringLiteral("Q07|100.00|1.00|7.00")}));
        EXPECT_EQ(txt.erro(), QString::fromUtf8(mensagem)) << versao;
    }
}

TEST(LeitorTxt, DoisDocumentosViramUm) {
    Txt txt(QStringList{QStringLiteral("NOTAFISCAL|2|"), QStringLiteral("A|4.00|NFe1|"),
                        QStringLiteral("B|31|1|PRIMEIRA|55|1|10"), QStringLiteral("H|1|"),
                        QStringLiteral("I|A"), QStringLiteral("A|4.00|NFe2|"),
                        QStringLiteral("B|31|2|SEGUNDA|55|1|11"), QStringLiteral("H|1|"),
                        QStringLiteral("I|B")});
    ASSERT_TRUE(txt.ler());
    EXPECT_EQ(txt.nfe.Ide.nNF, 11);
    EXPECT_EQ(txt.nfe.Ide.natOp, QStringLiteral("SEGUNDA"));
    EXPECT_EQ(txt.nfe.infNFe.ID, QStringLiteral("NFe1|"));
    ASSERT_EQ(txt.nfe.Det.Count(), 2);
    EXPECT_EQ(txt.nfe.Det[1].Prod.cProd, QStringLiteral("B"));
    EXPECT_EQ(txt.nfe.Det[1].Prod.nItem, 2);
}

TEST(LeitorTxt, RegistroSemSuaListaFalha) {
    for (const char* registro : {"I|A", "I25|1", "I52|1", "X33|1", "YA04|1", "N02|0|00"}) {
        Txt txt(Nota(QStringLiteral("4.00"), {QString::fromLatin1(registro)}));
        EXPECT_THROW(txt.ler(), velk::EFisException) << registro;
    }
    for (const char* registro : {"BA13|1", "BA14|2"}) {
        Txt txt(Nota(QStringLiteral("4.00"), {QString::fromLatin1(registro)}));
        EXPECT_TRUE(txt.ler()) << registro;
        EXPECT_EQ(txt.nfe.Ide.NFref.Count(), 0);
    }
}

TEST(LeitorTxt, QuebrasDeLinhaECodificacao) {
    const QStringList linhas =
        Nota(QStringLiteral("4.00"), {QStringLiteral("C|AÇÚCAR & CIA|FANT"), QStringLiteral("H|1|"),
                                      QStringLiteral("I|1||ITEM|||5102|UN|2.5000|1.1|2.75")});
    Txt crlf(linhas), lf(linhas, QStringLiteral("\n")), cr(linhas, QStringLiteral("\r"));
    Txt utf8(QByteArray("\xEF\xBB\xBF") + (linhas.join(u'\n') + u'\n').toUtf8());
    QByteArray utf16("\xFF\xFE");
    const QString texto = linhas.join(QStringLiteral("\r\n"));
    utf16.append(reinterpret_cast<const char*>(texto.utf16()), texto.size() * 2);
    Txt u16(utf16);
    for (Txt* t : {&crlf, &lf, &cr, &utf8, &u16}) {
        ASSERT_TRUE(t->ler());
        EXPECT_TRUE(t->nfe == crlf.nfe);
    }
    EXPECT_EQ(crlf.nfe.Emit.xNome, QStringLiteral("AÇÚCAR & CIA"));
    EXPECT_EQ(crlf.nfe.Det[0].Prod.qCom, Currency::DeEscalado(25000));
    EXPECT_EQ(crlf.nfe.Det[0].Prod.vProd, Currency::DeEscalado(27500));
}

// ---- refusals that name where ---------------------------------------------------------

// A 4.00 B record with its 22 fields, `extra` added after indPres as later
// revisions of the layout do.
QString RegistroB(const QString& extra = {}) {
    return QStringLiteral("B|31|1|VENDA|55|1|77|2024-05-10T09:15:00-03:00||1|1|3106200|1|1|5|2|1|"
                          "0|1|") +
           extra + QStringLiteral("0|VELK 1.0|||");
}

TEST(LeitorTxt, RecusaNomeiaLinhaERegistro) {
    const QString iCompleto = QStringLiteral("I|1||ARROZ|1006||5102|UN|1|2|2|||1|2|||||1|||||||");
    const struct {
        const char* nome;
        QStringList registros; // from line 3 on
        const char* mensagem;  // "" when the file reads
        int itens;             // items in the document afterwards
    } casos[] = {
        {"b-com-indIntermed",
         {RegistroB(QStringLiteral("0|")), QStringLiteral("H|1||"), iCompleto},
         "Leiaute TXT desconhecido: o registro traz 23 campos e o leiaute 4.00 que este programa "
         "lê tem 22 (linha 3, registro B)",
         0},
        {"b-sem-barra-final-e-b-minusculo",
         {RegistroB().chopped(1), QStringLiteral("b") + RegistroB().mid(1)},
         "",
         0},
        {"i-com-campos-posteriores",
         {RegistroB(), QStringLiteral("H|1||"), iCompleto, QStringLiteral("H|2||"),
          iCompleto.chopped(1) + QStringLiteral("|7891234567895|7891234567895|")},
         "Leiaute TXT desconhecido: o registro traz 27 campos e o leiaute 4.00 que este programa "
         "lê tem 25 (linha 7, registro I)",
         2},
        {"campo-vazio-a-mais-tambem-desloca",
         {RegistroB(), QStringLiteral("W02|") + QStringLiteral("0|").repeated(20) + u'|'},
         "Leiaute TXT desconhecido: o registro traz 21 campos e o leiaute 4.00 que este programa "
         "lê tem 20 (linha 4, registro W02)",
         0},
        {"valor-invalido",
         {RegistroB(), QStringLiteral("H|1||"), QStringLiteral("M|12,50|"),
          QStringLiteral("W02|abc|")},
         "Erro ao ler o campo vBC. Conteúdo inválido = abc (linha 6, registro W02)",
         1},
        {"data-invalida",
         {QStringLiteral("B|31|1|VENDA|55|1|77|10/05/2024|")},
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 10/05/2024 (linha 3, registro B)",
         0},
        {"item-sem-h",
         {QStringLiteral("i|1||ARROZ")},
         "Índice da lista fora dos limites (-1) (linha 3, registro I)",
         0},
        // Records the layout gives no field are never read: their values move nothing.
        {"grupo-e-desconhecido-com-valores",
         {RegistroB(), QStringLiteral("N|1|2|3"), QStringLiteral("UB01|1|2|3|4"),
          QStringLiteral("XX|1")},
         "",
         0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Txt txt(Nota(QStringLiteral("4.00"), c.registros));
        EXPECT_EQ(txt.erro().toStdString(), std::string(c.mensagem));
        EXPECT_EQ(txt.nfe.Det.Count(), c.itens);
        if (QByteArray(c.mensagem).startsWith("Leiaute TXT desconhecido") &&
            QByteArray(c.mensagem).contains("registro B")) {
            EXPECT_EQ(txt.nfe.Ide.nNF, 0); // the refused record left nothing behind
            EXPECT_EQ(txt.nfe.Emit.xNome, QString());
        }
    }
}

TEST(LeitorTxt, ArquivoDeLeiautePosteriorParaNoRegistroB) {
    const QString caminho =
        velk::teste::PastaDados() + QStringLiteral("/txt/nfe-400-b-com-campo-a-mais.txt");
    {
        TNFe nfe;
        TNFeRTXT leitor(&nfe);
        ASSERT_TRUE(leitor.CarregarArquivo(caminho));
        try {
            leitor.LerTxt();
            FAIL() << "the B record carries indIntermed";
        } catch (const velk::EFisException& e) {
            EXPECT_EQ(e.Mensagem(), QStringLiteral("Leiaute TXT desconhecido: o registro traz 23 "
                                                   "campos e o leiaute 4.00 que este programa lê "
                                                   "tem 22 (linha 3, registro B)"));
        }
        EXPECT_EQ(nfe.Ide.nNF, 0);
        EXPECT_EQ(nfe.Ide.verProc, QString());
        EXPECT_EQ(nfe.Det.Count(), 0);
    }
    // Without the field the same file reads whole.
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString texto = velk::DeCp1252(f.readAll());
    ASSERT_TRUE(texto.contains(QStringLiteral("|1|0|0|VELK 1.0|")));
    texto.replace(QStringLiteral("|1|0|0|VELK 1.0|"), QStringLiteral("|1|0|VELK 1.0|"));
    Txt txt(velk::ParaCp1252(texto));
    ASSERT_TRUE(txt.ler());
    EXPECT_EQ(txt.nfe.Ide.nNF, 1234);
    EXPECT_EQ(txt.nfe.Ide.verProc, QStringLiteral("VELK 1.0"));
    ASSERT_EQ(txt.nfe.Det.Count(), 1);
    EXPECT_EQ(txt.nfe.Det[0].Prod.xProd, QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_EQ(txt.nfe.Total.ICMSTot.vNF, Currency::DeInteiro(50));
}

// ---- limits of the layout --------------------------------------------------------------

QStringList Itens(int n) {
    QStringList linhas;
    for (int i = 1; i <= n; ++i)
        linhas << QStringLiteral("H|%1||").arg(i) << QStringLiteral("I|%1||ITEM").arg(i);
    return linhas;
}

TEST(LeitorTxt, LimitesDoLeiaute) {
    {
        Txt txt(Nota(QStringLiteral("4.00"), Itens(990)));
        ASSERT_TRUE(txt.ler());
        ASSERT_EQ(txt.nfe.Det.Count(), 990);
        EXPECT_EQ(txt.nfe.Det[989].Prod.cProd, QStringLiteral("990"));
    }
    for (const int itens : {991, 100000}) {
        QStringList linhas = Itens(itens);
        linhas.prepend(QStringLiteral("C|EMITENTE"));
        Txt txt(Nota(QStringLiteral("4.00"), linhas));
        EXPECT_EQ(txt.erro(), QStringLiteral("Documento recusado: %1 itens, acima do limite de "
                                             "990 itens da NF-e.")
                                  .arg(itens));
        EXPECT_TRUE(txt.nfe == TNFe()) << itens; // refused before anything was read
    }
    // A lower-case h opens an item too.
    QStringList minusculas = Itens(991);
    minusculas[0] = QStringLiteral("h|1||");
    Txt txt(Nota(QStringLiteral("4.00"), minusculas));
    EXPECT_EQ(txt.erro(), QStringLiteral("Documento recusado: 991 itens, acima do limite de 990 "
                                         "itens da NF-e."));
}

TEST(LeitorTxt, ArquivoAcimaDe20MB) {
    QTemporaryDir dir;
    const std::pair<qint64, bool> casos[] = {{velk::kMaxBytesDocumentoNFe, true},
                                             {velk::kMaxBytesDocumentoNFe + 1, false}};
    for (const auto& [tamanho, aceito] : casos) {
        // The cap is read from the size on disk: a sparse file is enough.
        const QString caminho = dir.path() + QStringLiteral("/grande.txt");
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("NOTAFISCAL|1|\r\nA|4.00|NFe1|\r\n");
        ASSERT_TRUE(f.resize(tamanho));
        f.close();
        TNFe nfe;
        TNFeRTXT leitor(&nfe);
        if (aceito) {
            EXPECT_TRUE(leitor.CarregarArquivo(caminho));
            continue;
        }
        try {
            leitor.CarregarArquivo(caminho);
            FAIL() << "a file above 20 MB was read";
        } catch (const velk::EFisDocumentoAcimaDoLimite& e) {
            EXPECT_EQ(e.Mensagem(), QStringLiteral("Documento recusado: o arquivo tem mais de 20 "
                                                   "MB, acima do limite de um documento da NF-e."));
        }
        EXPECT_TRUE(leitor.ConteudoArquivo().isEmpty());
        EXPECT_FALSE(leitor.LerTxt());
    }
}

// ---- the published files --------------------------------------------------------------

TEST(LeitorTxt, ArquivoComVariosICMS) {
    TNFe nfe;
    TNFeRTXT leitor(&nfe);
    ASSERT_TRUE(leitor.CarregarArquivo(velk::teste::PastaDados() +
                                       QStringLiteral("/txt/nfe-400-varios-icms.txt")));
    try {
        leitor.LerTxt();
        FAIL() << "the B line carries one field more than the layout";
    } catch (const velk::EFisException& e) {
        // Read by position, its dhCont would be "3.2.1.1": refused as a later layout instead.
        EXPECT_EQ(e.Mensagem(), QStringLiteral("Leiaute TXT desconhecido: o registro traz 23 "
                                               "campos e o leiaute 4.00 que este programa lê tem "
                                               "22 (linha 3, registro B)"));
    }
    EXPECT_TRUE(nfe.infNFe.ID.endsWith(QStringLiteral("|5|")));
    EXPECT_EQ(nfe.Ide.nNF, 0);
    EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(LeitorTxt, ArquivoComCabecalhoComEspaco) {
    TNFe nfe;
    TNFeRTXT leitor(&nfe);
    ASSERT_TRUE(leitor.CarregarArquivo(velk::teste::PastaDados() +
                                       QStringLiteral("/txt/nfe-400-cabecalho-com-espaco.txt")));
    try {
        leitor.LerTxt();
        FAIL() << "the items' values stand out of place";
    } catch (const velk::EFisException& e) {
        // Its first item would be read one place off (vDesc = "MT"): the file
        // stops at its first record longer than the layout, even one whose
        // extra value is empty, as an inserted field may well be.
        EXPECT_EQ(e.Mensagem(), QStringLiteral("Leiaute TXT desconhecido: o registro traz 2 "
                                               "campos e o leiaute 4.00 que este programa lê tem "
                                               "1 (linha 8, registro E03)"));
    }
    EXPECT_EQ(nfe.Ide.nNF, 464);
    EXPECT_EQ(nfe.Ide.natOp, QStringLiteral("VENDAS"));
    EXPECT_EQ(nfe.Emit.CNPJCPF, QStringLiteral("08573659000149"));
    EXPECT_EQ(nfe.Dest.CNPJCPF, QString()); // nothing of the refused record
    EXPECT_EQ(nfe.Entrega.xLgr, QString());
    EXPECT_EQ(nfe.Det.Count(), 0);
}

} // namespace
} // namespace brindor::teste
