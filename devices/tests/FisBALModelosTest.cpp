// Every scale model over a real serial line: the fake scale on one end of a
// pty pair checks the request the driver sends and answers the model's frame.
#include "BalancaFalsa.h"
#include "UFisBAL.h"
#include "UFisBALToledo.h"
#include "UFisDevice.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velk::teste::BalancaFalsa;

namespace {

// Checks the scale drivers against a fake scale, both the bytes they send and the weight they make
// of the answer. A table runs one reading per row; other tests cover retries until the time limit,
// decimals remembered between readings, price sending and the self-checkout commands. The last
// test feeds the parser directly, with no port. Weights and failures come back through the same
// number, so a negative expectation is usually a status code and not a weight.
const QByteArray SOH("\x01"), STX("\x02"), ETX("\x03"), EOT("\x04"), ENQ("\x05"), ACK("\x06");

// Bytes above 0x7F are given as numbers because in a string literal the escape for 0xB0 followed
// by the letter E would be read as one longer escape.
QByteArray Bytes(std::initializer_list<unsigned char> b) {
    QByteArray r;
    for (unsigned char c : b)
        r += char(c);
    return r;
}

// One row of the table: what goes over the line in each direction and the reading it must give.
// The trailing fields have defaults, so a row names positions or a time limit only when it needs
// its own.
struct Caso {
    const char* nome;
    TFisBALModelo modelo;
    QByteArray pedido;           // what the driver must send; empty = nothing
    QList<QByteArray> respostas; // in turn; with no request the scale streams the first
    // Kilograms in most rows, or a status: -1 for an unstable weight, -2 for a negative one, -9
    // for no usable answer, -10 for overload.
    double esperado;
    int posIni = -1, posFim = -1; // -1: the driver's own
    int timeOut = 3000;
};

} // namespace

class FisBALModelos : public ::testing::Test {
protected:
    BalancaFalsa balanca;
};

TEST_F(FisBALModelos, CadaModeloLeSeuQuadro) {
    const QByteArray linha2090 = STX + "xrx" + "0001234" + "ABCDE"; // 16 characters
    // 61 bytes in all: STX, 5 characters before the weight, 6 digits, 48 spaces and ETX. The P03
    // frame below also starts with 0 and carries the weight in six digits, but is 17 bytes long
    // and ends in CR.
    const QByteArray toledoEth = STX + "02" + "ABC" + "001250" + QByteArray(48, ' ') + ETX;
    const QByteArray toledoP03 = STX + "0AB" + "001250" + "ABCDEF" + "\r";
    // Three weights in one line. L and B are both 1.250 while T is zero, so the expected 1.25
    // shows that the T value was not the one taken.
    const QByteArray lucas = STX + " 1.250kg L  0.000kg T  1.250kg B \r";
    // Digits without a separator are scaled by model: "001250" is 1.25 for Toledo B (thousandths),
    // "00125" is 1.25 for Digitron (hundredths), and the 9091 keeps 1250 whole. Some rows need
    // more than a cut of the text. AFTS sends its digits reversed, so "052.100" is 001.250.
    // Siciliano IP10 expects the difference of two weights, 2.000 - 0.750 = 1.25. Toledo 2180
    // wants its five repeated frames equal, and one that differs gives -1. Rows with an unstable
    // first answer and a good second one expect the driver to ask again.
    const Caso casos[] = {
        // Generic: PosIni 1, PosFim 6.
        {"generica virgula", balNenhum, ENQ, {"12,345"}, 12.345, 1, 6},
        {"generica inteiro", balNenhum, ENQ, {"012345"}, 12.345, 1, 6},
        {"generica N", balNenhum, ENQ, {"NNNNN"}, -2, 1, 6},
        {"generica S", balNenhum, ENQ, {"SSSSS"}, -10, 1, 6},
        {"generica X", balNenhum, ENQ, {"XXXXX"}, 0, 1, 6},
        {"generica sem posicoes", balNenhum, ENQ, {"012345"}, 0, 0, 0},
        {"generica 16", balGenerica, ENQ, {"I", "01.250"}, 1.25, 1, 6},
        {"Filizola", balFilizola, ENQ, {STX + "01.250" + ETX}, 1.25},
        {"Filizola instavel", balFilizola, ENQ, {STX + "IIIII" + ETX, STX + "001250" + ETX}, 1.25},
        {"Toledo B", balToledo, ENQ, {STX + "001250" + ETX}, 1.25},
        {"Toledo Eth", balToledo, ENQ, {toledoEth}, 1.25},
        {"Toledo P03", balToledo, ENQ, {toledoP03}, 1.25},
        {"Toledo C", balToledo, ENQ, {STX + "  1.250kg\r"}, 1.25},
        {"Toledo +III,III", balToledo, ENQ, {STX + "+III,III\r"}, -1},
        {"Toledo -III,III", balToledo, ENQ, {STX + "-III,III\r"}, -2},
        {"Toledo +SSS,SSS", balToledo, ENQ, {STX + "+SSS,SSS\r"}, -10},
        {"Toledo letra C", balToledo, ENQ, {STX + "CCCCCC" + ETX}, -11},
        {"Toledo E", balToledo, ENQ, {STX + "EEEEEE" + ETX}, -12},
        {"Toledo negativo", balToledo, ENQ, {STX + "-01.250" + ETX}, -2},
        {"Toledo 2090", balToledo2090, ENQ, {"CABECALHO\r\n" + linha2090 + "\r\n"}, -1.234},
        {"Toledo 2090 sobrepeso", balToledo2090, ENQ, {"X\r" + STX + "xsx0001234ABCDEF\r"}, -10},
        {"Toledo 2180 iguais", balToledo2180, ENQ, {QByteArray("`01.500\r").repeated(5)}, 1.5},
        {"Toledo 2180 diferentes",
         balToledo2180,
         ENQ,
         {"`01.500\r`01.500\r`01.500\r`01.600\r`01.500\r"},
         -1},
        {"Urano", balUrano, ENQ, {"PESO L: 1,250 kg"}, 1.25},
        {"LucasTec", balLucasTec, ENQ, {lucas.repeated(4)}, 1.25},
        {"Magna", balMagna, "P", {"\t 1250kg\r"}, 1.25},
        {"Digitron", balDigitron, ENQ, {STX + "00125" + ETX}, 1.25},
        {"Digitron mudo", balDigitron, ENQ, {}, -9, -1, -1, 1000},
        {"Magellan", balMagellan, "W", {STX + "1.250\r"}, 1.25},
        {"UranoPOP", balUranoPOP, ENQ, {"PESO L: 1,250 kg"}, 1.25},
        {"Lider", balLider, {}, {SOH + "001.234E" + STX}, 1.234},
        {"Lider instavel", balLider, {}, {SOH + "001.234I" + STX}, -1, -1, -1, 1500},
        {"Rinnert", balRinnert, ENQ, {"+001.250" + ETX}, 1.25},
        {"Muller", balMuller, ENQ, {"+01.250" + ETX}, 1.25},
        {"Saturno", balSaturno, ENQ, {Bytes({0xB0, 0xB1, '.', 0xB2, 0xB5, 0xB0, 'E', '\r'})}, 1.25},
        {"AFTS", balAFTS, ENQ, {"X052.100YY"}, 1.25},
        {"Libratek", balLibratek, {}, {"ST,GS,   1.250 kg\r\n"}, 1.25},
        {"Libratek sem posicoes", balLibratek, {}, {"ST,GS,   1.250 kg\r\n"}, -9, 0, 0, 1200},
        {"Micheletti", balMicheletti, ENQ, {"ABC1.250  "}, 1.25},
        {"Alfa", balAlfa, ENQ, {"ABCD000125"}, 1.25},
        {"Toledo 9091", balToledo9091_8530_8540, ENQ, {STX + "AB 001250"}, 1250},
        {"WT1000", balWeightechWT1000, ENQ, {"\n0" + QByteArray(17, 'X') + "001.250"}, 1.25},
        {"Marel", balMarelCG62XL, ENQ, {STX + QByteArray(13, 'A') + "  1.250  "}, 1.25},
        {"WT3000_ABS", balWeightechWT3000_ABS, ENQ, {"\n0XXXXXX001.250XX"}, 1.25},
        {"Toledo 2090N", balToledo2090N, ENQ, {STX + "A B001250000000" + ETX}, 1.25},
        {"Toledo 2090N instavel", balToledo2090N, ENQ, {STX + "AxB001250000000" + ETX}, -1},
        {"Toledo BCS21 sem CR", balToledoBCS21, ENQ, {STX + "S+01.250 "}, 1.25},
        {"Toledo BCS21 negativo", balToledoBCS21, ENQ, {STX + "S-01.250\r"}, -2},
        {"Precision", balPrecision, {}, {STX + "X01.250\r"}, 1.25},
        {"Digitron_UL", balDigitron_UL, ENQ, {"D00125  "}, 1.25},
        {"Libratek WT3000IR", balLibratekWT3000IR, ENQ, {"ST,GS,+0001.250  kg"}, 1.25},
        {"Libratek WT3000IR OL-", balLibratekWT3000IR, ENQ, {"OL,GS,-0001.250  kg"}, -2},
        {"Toledo Ti420", balToledoTi420, ENQ, {QByteArray("`01.500\r").repeated(5)}, 1.5},
        {"WT27R_ETH kg", balWeightechWT27R_ETH, ENQ, {"ST kg   +001234"}, 1234},
        {"WT27R_ETH lb", balWeightechWT27R_ETH, ENQ, {"ST lb   +001234"}, 1.234},
        {"WT27R_ETH noves", balWeightechWT27R_ETH, ENQ, {"ST kg   +999999"}, -10},
        {"Capital", balCapital, ENQ, {"E 1.250X\r"}, 1.25},
        {"Marte", balMarte, ENQ + "D05", {"01.250"}, 1.25, 1, 6},
        {"Lenke LK2500", balLenkeLK2500, {}, {STX + "001.250GS\r"}, 1.25},
        {"Weigh TRU-Test", balWeighTRUTest, "{RW}", {"[1.250]\r\n"}, 1.25},
        {"UranoUDC", balUranoUDC, EOT, {"PESO L: 1,250 kg"}, 1.25},
        {"Siciliano IP09", balSiciliano, ENQ, {STX + "ABC 01.250XYZ" + ETX}, 1.25},
        {"Trentin", balTrentin, ENQ, {STX + "A0001250\r"}, 1.25},
        {"Trentin sem STX", balTrentin, ENQ, {"  1250\r"}, 1.25},
        {"Siciliano IP10", balSiciliano, ENQ, {STX + "ABC02.000XXXXX00.750" + ETX}, 1.25},
        {"WT3000IR_ABS", balWeightechWT3000IR_ABS, ENQ, {"ST,GS,+0001.250  kg"}, 1.25},
        {"WT3000IR_ABS invalido", balWeightechWT3000IR_ABS, ENQ, {"XX,GS,+0001.250  kg"}, -9},
        {"Ramuza SOF5A", balRamuza, ENQ, {STX + "001250" + ETX}, 1.25},
        {"Ramuza SOF06", balRamuza, ENQ, {STX + "1.250kg\r"}, 1.25},
        {"Ramuza negativo", balRamuza, ENQ, {STX + "-001250" + ETX}, -2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A scale of its own per row: nothing streamed for one row reaches the next.
        BalancaFalsa balanca;
        // Without a working pty no row can mean anything, so the whole test ends here and not just
        // this row.
        ASSERT_TRUE(balanca.ativa()) << balanca.erro().toStdString();
        if (c.pedido.isEmpty())
            balanca.transmite(c.respostas.value(0), 150);
        else
            balanca.responde(c.pedido, c.respostas);
        // Declared after the scale, so it is destroyed first, while the other end of the line
        // still exists.
        TFisBAL bal;
        bal.SetModelo(c.modelo);
        bal.SetPorta(balanca.porta());
        // Zero counts as a given position: the rows without positions pass 0 and 0 on purpose, and
        // only -1 leaves the driver's values alone.
        if (c.posIni >= 0) {
            bal.SetPosIni(c.posIni);
            bal.SetPosFim(c.posFim);
        }
        const double lido = bal.LePeso(c.timeOut);
        EXPECT_NEAR(lido, c.esperado, 1e-9);
        // The stored last weight must match the returned one for status codes too.
        EXPECT_NEAR(bal.UltimoPesoLido(), c.esperado, 1e-9);
        // The row never opens the port itself; the reading must leave it closed, also after a
        // timeout.
        EXPECT_FALSE(bal.Ativo());
        balanca.transmite({}, 0);
        const QByteArray recebido = balanca.recebido();
        if (c.pedido.isEmpty()) {
            EXPECT_TRUE(recebido.isEmpty()) << recebido.toHex().toStdString();
        } else {
            // Nothing but the model's request, once or more.
            EXPECT_FALSE(recebido.isEmpty());
            // Removing every whole request must leave nothing: "{RW}{RW}" passes, while a cut or
            // foreign byte remains and shows up in hex. The copy is needed because replace changes
            // the array in place.
            EXPECT_EQ(QByteArray(recebido).replace(c.pedido, "").toHex().toStdString(), "");
        }
    }
}

TEST_F(FisBALModelos, GenericaInstavelPedeDeNovoAteOLimite) {
    ASSERT_TRUE(balanca.ativa());
    balanca.responde(ENQ, {"IIIII"});
    TFisBAL bal;
    bal.SetPorta(balanca.porta());
    bal.SetPosIni(1);
    bal.SetPosFim(6);
    // At 200 ms or more per read, 1500 ms has room for seven requests at most; the check below
    // asks for only two, so a slow machine does not fail it.
    EXPECT_EQ(bal.LePeso(1500), -1);
    // Each read takes at least 200 ms after its request: more than one request
    // came before the limit, all of them ENQ.
    EXPECT_GE(balanca.pedidos(ENQ), 2);
    EXPECT_EQ(QByteArray(balanca.recebido()).replace(ENQ, ""), "");
}

TEST_F(FisBALModelos, ToledoProtocoloADivideDaiEmDiantePorCem) {
    ASSERT_TRUE(balanca.ativa());
    // STX, one character, six digits, the 0x08 byte, 12 spaces and CR: 22 bytes, checked next so
    // that an edit to the frame cannot quietly turn it into another protocol's.
    const QByteArray quadroA = STX + "0" + "001234" + char(0x08) + QByteArray(12, ' ') + "\r";
    ASSERT_EQ(quadroA.size(), 22);
    // The same digits in two frames. The second, read by a fresh driver, would be 1.234; here it
    // must give 12.34, because the divisor of 100 set by the first frame stays with the driver.
    balanca.responde(ENQ, {quadroA, STX + "001234" + ETX});
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    // Points into the driver that bal holds at this moment, so it must not be used once the model
    // is changed further down.
    auto* toledo = dynamic_cast<TFisBALToledo*>(bal.BAL());
    ASSERT_TRUE(toledo);
    // The driver gives the name as Latin-1 bytes, so the accented literal is converted before
    // comparing.
    EXPECT_EQ(toledo->Protocolo(), QStringLiteral("Não Definido").toLatin1());
    EXPECT_NEAR(bal.LePeso(3000), 12.34, 1e-9);
    EXPECT_EQ(toledo->Protocolo(), "Protocolo A");
    EXPECT_EQ(toledo->Decimais(), 100);
    // The next integer answer of the same driver: also hundredths.
    EXPECT_NEAR(bal.LePeso(3000), 12.34, 1e-9);
    EXPECT_EQ(toledo->Protocolo(), "Protocolo B");
    // A new driver starts again at thousandths.
    bal.SetModelo(balRamuza);
    bal.SetModelo(balToledo);
    EXPECT_NEAR(bal.InterpretarRepostaPeso(STX + "001234" + ETX), 1.234, 1e-9);
}

// The price travels as six digits of cents between STX and ETX, and only a single ACK counts as
// accepted. The scaled amounts have four decimals: 123400 is 12.34 and goes out as "001234"; 9990
// is 0.999, which rounds to 1.00 and goes out as "000100". For 12345.67 the row expects the first
// six digits of 1234567. A different control byte, or two ACKs, must return false.
TEST_F(FisBALModelos, PrecoPorQuiloToledoERamuza) {
    ASSERT_TRUE(balanca.ativa());
    struct CasoPreco {
        TFisBALModelo modelo;
        velk::Currency preco;
        QByteArray quadro;
        QByteArray resposta;
        bool esperado;
    } casos[] = {
        {balToledo, velk::Currency::DeEscalado(123400), STX + "001234" + ETX, ACK, true},
        {balToledo, velk::Currency::DeEscalado(123456700), STX + "123456" + ETX, ACK, true},
        {balToledo, velk::Currency::DeEscalado(123400), STX + "001234" + ETX, "\x15", false},
        {balToledo, velk::Currency::DeEscalado(123400), STX + "001234" + ETX, ACK + ACK, false},
        {balRamuza, velk::Currency::DeEscalado(9990), STX + "000100" + ETX, ACK, true},
    };
    for (const CasoPreco& c : casos) {
        SCOPED_TRACE(c.quadro.toHex().toStdString());
        // The scale is shared by all rows, so bytes and answers of the row before are dropped;
        // otherwise the exact comparison of received bytes below would fail.
        balanca.limpa();
        balanca.responde(c.quadro, {c.resposta});
        TFisBAL bal;
        bal.SetModelo(c.modelo);
        bal.SetPorta(balanca.porta());
        EXPECT_EQ(bal.EnviarPrecoKg(c.preco, 3000), c.esperado);
        EXPECT_EQ(balanca.recebido(), c.quadro);
        EXPECT_FALSE(bal.Ativo());
    }
    // A scale that does not answer: the receive error reaches the caller.
    balanca.limpa();
    TFisBAL mudo;
    mudo.SetModelo(balToledo);
    mudo.SetPorta(balanca.porta());
    EXPECT_THROW(mudo.EnviarPrecoKg(velk::Currency::DeInteiro(1), 500), std::exception);
    // The port must be closed even when the call leaves by an exception.
    EXPECT_FALSE(mudo.Ativo());
}

TEST_F(FisBALModelos, ComandosDoSelfCheckout) {
    ASSERT_TRUE(balanca.ativa());
    QTemporaryDir dir;
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    bal.SetArqLOG(dir.path() + "/sc.log");
    // Opened by hand, since these commands are sent one by one, unlike the readings and price
    // sending above, which are called on a closed port.
    bal.Ativar();
    auto* sc = dynamic_cast<TFisBALSelfCheckout*>(bal.BAL());
    ASSERT_TRUE(sc);
    sc->AtivarTara();
    sc->DesativarTara();
    sc->ZerarDispositivo();
    sc->LigarDisplay();
    sc->DesligarDisplay();
    // Tare on and off both send T, and display on and off both send L, so the line alone cannot
    // tell them apart; the log labels checked below do.
    EXPECT_EQ(balanca.aguarda(5), "TTZLL");
    bal.Desativar();
    QFile f(dir.path() + "/sc.log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // The leading space and the capital letter keep "Desativar Tara" from satisfying the search
    // for "Ativar Tara", and likewise for the display pair.
    for (const char* rotulo : {" Ativar Tara\r\n", " Desativar Tara\r\n", " Zerar Dispositivo\r\n",
                               " LigarDisplay\r\n", " DesligarDisplay\r\n"})
        EXPECT_TRUE(log.contains(rotulo)) << rotulo;
}

TEST(FisBALParser, CasosSemLinhaSerial) {
    // Answers a line cannot carry (nothing at all) and direct parser cases.
    TFisBAL bal;
    bal.SetModelo(balDigitron);
    // An empty answer has no common meaning: this model reports -9, while the generic one further
    // down gives 0.
    EXPECT_EQ(bal.InterpretarRepostaPeso(""), -9);
    bal.SetModelo(balLider);
    // The literal is split because the digits after \x01 would otherwise be taken as part of the
    // escape.
    EXPECT_NEAR(bal.InterpretarRepostaPeso("\x01"
                                           "001.234E\x02"),
                1.234, 1e-9);
    EXPECT_EQ(bal.InterpretarRepostaPeso("\x01"
                                         "001.234I\x02"),
              -1);
    bal.SetModelo(balNenhum);
    bal.SetPosIni(1);
    bal.SetPosFim(6);
    EXPECT_EQ(bal.InterpretarRepostaPeso("IIIII"), -1);
    EXPECT_EQ(bal.InterpretarRepostaPeso(""), 0);
    // The process locale never changes a reading.
    const QLocale antes;
    // In this locale the comma is the decimal sign and the point groups thousands, so a parser
    // that followed it would read "1.250" as 1250.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_NEAR(bal.InterpretarRepostaPeso("1.250"), 1.25, 1e-9);
    EXPECT_NEAR(bal.InterpretarRepostaPeso("1,250"), 1.25, 1e-9);
    // The default locale belongs to the whole process; left changed, it would reach the tests that
    // run after this one.
    QLocale::setDefault(antes);
}
