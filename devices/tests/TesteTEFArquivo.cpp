// The key-value format and the response model.
#include "UFisTEFArquivo.h"
#include "UFisTEFErro.h"
#include "UFisTEFResp.h"
#include "URelogio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {
// The text must be a valid Brazilian amount, because the result is dereferenced at once.
Currency V(const char* texto) {
    return *Currency::DeTextoBr(QString::fromLatin1(texto));
}
} // namespace

TEST(TEFArquivo, ChavesDeIdentificacaoESequencia) {
    // Identification and sequence are both padded to three digits, but differ when longer:
    // identification 1234 stays whole, while sequence 12345 is cut to its first three digits, 123.
    const struct {
        int id, seq;
        const char* chave;
    } casos[] = {
        {1, 0, "001-000"}, {899, 103, "899-103"}, {1234, 5, "1234-005"}, {29, 12345, "029-123"}};
    for (const auto& c : casos)
        EXPECT_EQ(ChaveTEF(c.id, c.seq), QLatin1String(c.chave)) << c.id << " " << c.seq;
}

TEST(TEFArquivo, LinhasLidasDoTexto) {
    // The blank after the equals sign belongs to the separator, but a trailing blank belongs to
    // the value: "x y " keeps it. A key without a sequence reads as sequence 0, and a line without
    // a separator gives identification 0 and an empty key.
    const struct {
        const char* linha;
        int id, seq;
        const char* chave;
        const char* valor;
    } casos[] = {
        {"001-000 = 123", 1, 0, "001-000", "123"}, {"1234-005 = x y ", 1234, 5, "1234-005", "x y "},
        {"028-000 =", 28, 0, "028-000", ""},       {"003 = 5", 3, 0, "003", "5"},
        {"sem separador", 0, 0, "", ""},
    };
    for (const auto& c : casos) {
        TFisTEFLinha l;
        l.SetLinha(QString::fromLatin1(c.linha));
        EXPECT_EQ(l.Identificacao(), c.id) << c.linha;
        EXPECT_EQ(l.Sequencia(), c.seq) << c.linha;
        EXPECT_EQ(l.Chave(), QLatin1String(c.chave)) << c.linha;
        EXPECT_EQ(l.Informacao().AsString(), QLatin1String(c.valor)) << c.linha;
    }
}

TEST(TEFArquivo, FormasTipadasDeEscritaELeitura) {
    // Amounts are written in cents without a separator and padded to three digits: 0,05 becomes
    // 005. Half a cent rounds up, so 0,005 becomes 001, and zero is written as empty text.
    const struct {
        Currency valor;
        const char* texto;
    } valores[] = {{V("0,005"), "001"}, {V("0,05"), "005"}, {V("12,34"), "1234"}, {V("0"), ""}};
    for (const auto& c : valores) {
        TFisInformacao i;
        i.SetAsValor(c.valor);
        EXPECT_EQ(i.AsString(), QLatin1String(c.texto));
    }
    // A text with a decimal comma is taken as the amount itself, while digits alone are cents: "
    // 1234 " is 12,34. Text that is no number reads as zero.
    const struct {
        const char* texto;
        Currency valor;
    } leituras[] = {{"1.234,56", V("1234,56")}, {" 1234 ", V("12,34")}, {"abc", V("0")}};
    for (const auto& c : leituras) {
        TFisInformacao i;
        i.SetAsString(QString::fromLatin1(c.texto));
        EXPECT_EQ(i.AsValor(), c.valor) << c.texto;
    }
    // The clock is fixed because the last text below carries no year and takes the clock's.
    FixaRelogio(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
    TFisInformacao d;
    d.SetAsString(QStringLiteral("15/03/27"));
    EXPECT_EQ(d.AsDate(), QDate(2027, 3, 15));
    d.SetAsString(QStringLiteral("31022026"));
    EXPECT_FALSE(d.AsDate().isValid());
    // Day, month, hour, minute and second: 15/03 at 10:15:30, completed with 2026 from the fixed
    // clock.
    d.SetAsString(QStringLiteral("1503101530"));
    EXPECT_EQ(d.AsTimeStampSEC(), QDateTime(QDate(2026, 3, 15), QTime(10, 15, 30)));
    // The clock is shared by the whole process, so it is given back before the next test.
    DefineRelogio({});
}

TEST(TEFArquivo, ChaveAusenteEZeroApagam) {
    TFisTEFArquivo a;
    a.GravaInformacao(1, 0, QStringLiteral("7"));
    a.GravaInformacao(899, 1, QStringLiteral("S"));
    a.GravaInformacao(3, 0, QStringLiteral("1000"));
    // Lines stay ordered by key and not by arrival: 003 was written after 899 but stands before
    // it.
    EXPECT_EQ(a.Conteudo(), QStringList({"001-000 = 7", "003-000 = 1000", "899-001 = S"}));
    TFisInformacao zero;
    zero.SetAsInteger(0);
    // Writing a zero integer removes the line instead of storing "0".
    a.GravaInformacao(1, 0, zero);
    EXPECT_EQ(a.AchaLinha(1, 0), -1);
    // A missing key reads as one blank, not as empty text, and that blank converts to 0 as an
    // integer and to an invalid date.
    EXPECT_EQ(a.LeInformacao(1, 0).AsString(), QStringLiteral(" "));
    EXPECT_EQ(a.LeInformacao(1, 0).AsInteger(), 0);
    EXPECT_FALSE(a.LeInformacao(8, 0).AsDate().isValid());
}

TEST(TEFArquivo, GravaELeEmAnsiComErroDeArquivoAusente) {
    QTemporaryDir dir;
    TFisTEFArquivo a;
    a.GravaInformacao(40, 0, QStringLiteral("Cartão Crédito"));
    a.GravaInformacao(0, 0, QStringLiteral("CRT"));
    const QString nome = dir.filePath(QStringLiteral("resp.001"));
    a.GravarArquivo(nome, true);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One byte per accented letter, CR LF at the line ends, and key 000 first although it was
    // written last. The literal is split after \xe9 because the "d" that follows is also a hex
    // digit.
    EXPECT_EQ(f.readAll(), QByteArray("000-000 = CRT\r\n040-000 = Cart\xe3o Cr\xe9"
                                      "dito\r\n"));
    TFisTEFArquivo b;
    b.LeArquivo(nome);
    EXPECT_EQ(b.LeInformacao(40).AsString(), QStringLiteral("Cartão Crédito"));
    try {
        b.LeArquivo(dir.filePath(QStringLiteral("nada.001")));
        FAIL();
    } catch (const EFisTEFArquivo& e) {
        EXPECT_EQ(e.Mensagem(), QStringLiteral("Arquivo: %1 não encontrado")
                                    .arg(dir.filePath(QStringLiteral("nada.001"))));
    }
    // The failed load must not leave the lines of the file read before, or an old response could
    // be taken for the new one.
    EXPECT_EQ(b.Count(), 0);
}

TEST(TEFResp, ViasDoComprovanteDaTrocaDeArquivos) {
    // Field 28 gives the number of lines of a copy, here 3. With 5 lines the first three form copy
    // 1 and the other two copy 2; with exactly 3 there is nothing left over and both copies get
    // the same text.
    const struct {
        int linhas;
        QStringList via1, via2;
    } casos[] = {
        {5, {"L1", "L2", "L3"}, {"L4", "L5"}},
        {3, {"L1", "L2", "L3"}, {"L1", "L2", "L3"}},
    };
    for (const auto& c : casos) {
        TFisTEFDRespTXT r;
        r.Conteudo().GravaInformacao(28, 0, QStringLiteral("3"));
        // The lines are stored in double quotes, which decoding removes.
        for (int i = 1; i <= c.linhas; ++i)
            r.Conteudo().GravaInformacao(29, i, QStringLiteral("\"L%1\"").arg(i));
        r.ConteudoToProperty();
        EXPECT_EQ(r.ImagemComprovante1aVia, c.via1);
        EXPECT_EQ(r.ImagemComprovante2aVia, c.via2);
        EXPECT_TRUE(r.Confirmar);
    }
}

TEST(TEFResp, StatusAprovados) {
    // Approval and `Sucesso` are separate results: "000" and "p1" are approved without setting
    // `Sucesso`, and "0" sets both. An empty status is not approved.
    const struct {
        const char* status;
        bool aprovada, sucesso;
    } casos[] = {{"000", true, false},
                 {"p1", true, false},
                 {"0", true, true},
                 {"5", false, false},
                 {"", false, false}};
    for (const auto& c : casos) {
        TFisTEFDRespTXT r;
        r.Conteudo().GravaInformacao(9, 0, QString::fromLatin1(c.status));
        r.ConteudoToProperty();
        EXPECT_EQ(r.TransacaoAprovada(), c.aprovada) << c.status;
        EXPECT_EQ(r.Sucesso, c.sucesso) << c.status;
    }
}

TEST(TEFResp, PANDerivaBINEFinalEAssignCopia) {
    TFisTEFDResp r;
    // The blanks around the number are dropped first; then the first six characters give the BIN
    // and the last four the final digits.
    r.SetPAN(QStringLiteral(" 411111******1111 "));
    EXPECT_EQ(r.BIN, QStringLiteral("411111"));
    EXPECT_EQ(r.NFCeSAT.UltimosQuatroDigitos, QStringLiteral("1111"));
    r.SetIndiceFPG_ECF(QStringLiteral("03"));
    r.SetOrdemPagamento(0);
    r.Conteudo().GravaInformacao(899, 103, QStringLiteral("123450"));
    TFisTEFDResp c;
    c.Assign(r);
    // `r` received the amount as content only and was never decoded, so Assign has to copy the
    // content and derive the properties from it: 123450 cents become 1234,50.
    EXPECT_EQ(c.ValorTotal, V("1234,50"));
    EXPECT_EQ(c.IndiceFPG_ECF(), QStringLiteral("03"));
    // The zero is kept as text here; a missing key would read as one blank.
    EXPECT_EQ(c.Conteudo().LeInformacao(899, 3).AsString(), QStringLiteral("0"));
    TFisTEFDResp curto;
    // Four digits are too few for a BIN, which stays empty instead of holding a fragment.
    curto.SetPAN(QStringLiteral("4111"));
    EXPECT_TRUE(curto.BIN.isEmpty());
}

TEST(TEFResp, TotaisDasPendentes) {
    TFisTEFDRespostasPendentes p;
    const struct {
        const char *total, *saque, *desconto;
    } respostas[] = {{"100,00", "20,00", "1,00"}, {"50,00", "0", "0,50"}};
    for (const auto& c : respostas) {
        auto r = std::make_unique<TFisTEFDResp>();
        r->ValorTotal = V(c.total);
        r->Saque = V(c.saque);
        r->Desconto = V(c.desconto);
        // The list takes ownership of the response.
        p.Add(std::move(r));
    }
    p.SetSaldoAPagar(V("200,00"));
    // Cash withdrawn does not count as payment: (100,00 - 20,00) + 50,00 = 130,00. Discounts are
    // totalled as a negative number, -1,50, and the balance is 200,00 - 130,00 - 1,50 = 68,50.
    EXPECT_EQ(p.TotalPago(), V("130,00"));
    EXPECT_EQ(p.TotalDesconto(), V("-1,50"));
    EXPECT_EQ(p.SaldoRestante(), V("68,50"));
}

TEST(TEFParametros, ValoresPorNumero) {
    TFisTEFParametros p;
    p.SetValueInfo(515, QStringLiteral("10032026"));
    p.SetValueInfo(516, QStringLiteral("123"));
    // A number already present is replaced in its place, so 515 still stands before 516.
    p.SetValueInfo(515, QStringLiteral("11032026"));
    EXPECT_EQ(p, QStringList({QStringLiteral("515=11032026"), QStringLiteral("516=123")}));
    EXPECT_EQ(p.ValueInfo(515), QStringLiteral("11032026"));
    // The whole number has to match: 51 must not find 515.
    EXPECT_EQ(p.ValueInfo(51), QString());
    // An empty value removes the entry.
    p.SetValueInfo(516, QString());
    EXPECT_EQ(p, QStringList{QStringLiteral("515=11032026")});
}
