/*
 * Checks that TDM's INI calls and ConfIni work on the same CONF.INI in the program folder: what
 * GravaIni writes, ConfIni::Le reads back.
 */
#include "UConfIni.h"
#include "UDM.h"

#include "UCaminhos.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(TDMIni, LeEGravaComoOsChamadoresPassam) {
    const QString conf = velk::PastaPrograma() + "CONF.INI";
    {
        // The inner block closes the file, so its bytes are on disk before LeIni opens it.
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:C:\\VELK\\FRENTE.FDB\r\n"
                "Empresa=3\r\n[VENDAS]\r\nSELCLI=S\r\n");
    }
    EXPECT_EQ(TDM::LeIni(conf, "ConfiguracaoLocal", "Empresa"), "3");
    EXPECT_EQ(TDM::LeIni(conf, "ConfiguracaoLocal", "NaoHa"), "");
    EXPECT_EQ(TDM::LeIni(conf, "SecaoAusente", "Empresa"), "");
    // File, section, key, value: the third argument names the key.
    TDM::GravaIni(conf, "ConfiguracaoLocal", "SKIN", "padrao");
    EXPECT_EQ(ConfIni::Le(ConfIni::SKIN), "padrao");
    EXPECT_EQ(ConfIni::Le(ConfIni::Empresa), "3");
    EXPECT_EQ(ConfIni::Le(ConfIni::SELCLI), "S");
    EXPECT_EQ(ConfIni::Le(ConfIni::PQSEMPRE), "N"); // default of a missing key
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares bytes: SKIN must land at the end of its own section, before [VENDAS], with CRLF
    // endings and the other lines unchanged.
    EXPECT_EQ(f.readAll().toStdString(),
              "[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:C:\\VELK\\FRENTE.FDB\r\n"
              "Empresa=3\r\nSKIN=padrao\r\n[VENDAS]\r\nSELCLI=S\r\n");
}

TEST(TDMIni, GravarEmPastaInexistenteLevanta) {
    // Linux lets nobody create folders under /proc, so the write fails even for root.
    EXPECT_THROW(TDM::GravaIni("/proc/nao/existe/CONF.INI", "A", "B", "C"), std::runtime_error);
}
