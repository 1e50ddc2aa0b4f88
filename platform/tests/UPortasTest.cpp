/*
 * Checks how Windows printer and serial port names turn into their Linux counterparts. Queue names
 * are compared directly, while the port test first writes a CONF.INI in the program folder and
 * then removes it to see the default mapping.
 */
#include "UPortas.h"
#include "UCaminhos.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velk;

TEST(Portas, NomeDaFilaCups) {
    struct Caso {
        QString impressora;
        QString fila;
    } casos[] = {
        {"EPSON TM-T20", "EPSON_TM-T20"},
        {"\\\\servidor\\Bematech MP-4200", "__servidor_Bematech_MP-4200"},
        {"Impressão Térmica", "Impressão_Térmica"},
        {"a/b?c'd\"e#f@g\th\x7fi", "a_b_c_d_e_f_g_h_i"},
        {"Fila_1.caixa-2", "Fila_1.caixa-2"},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(NomeFilaCups(c.impressora).toStdString(), c.fila.toStdString())
            << c.impressora.toStdString();
    // CUPS keeps 127 bytes of a name: a long one is cut on a character boundary.
    const QString longo = NomeFilaCups(QString(70, QChar(u'ç')));
    // Each ç takes two UTF-8 bytes: 63 of them make 126, and a 64th would make 128, over the limit
    // of 127.
    EXPECT_EQ(longo, QString(63, QChar(u'ç')));
    EXPECT_EQ(NomeFilaCups(QString(200, u'x')).size(), 127);
}

TEST(Portas, PortaSerialPeloConfIni) {
    QFile ini(PastaPrograma() + "CONF.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Portas]\r\nCOM3=/dev/pts/7\r\ncom5 = /dev/ttyUSB0\r\n");
    ini.close();
    // COM3 and com5 come from the file; COM12 has no entry and maps to ttyS11, one less than its
    // number. COM0 has no such device and gives an empty text.
    struct Caso {
        QString porta;
        QString dispositivo;
    } casos[] = {
        {"COM3", "/dev/pts/7"},
        {"com5", "/dev/ttyUSB0"},
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"/dev/ttyACM0", "/dev/ttyACM0"},
        {"COM3:", "/dev/pts/7"},
        {"COM0", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(MapeiaPortaSerial(c.porta).toStdString(), c.dispositivo.toStdString());
    ini.remove();
    // With the file gone, the same COM3 falls back to ttyS2.
    EXPECT_EQ(MapeiaPortaSerial("COM3").toStdString(), "/dev/ttyS2");
}
