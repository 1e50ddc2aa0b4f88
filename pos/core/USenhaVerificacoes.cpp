// The start-up checks that run while the login window is created, before
// anyone sees it: the upgrade window, the tax-estimate folder, the company and
// terminal captions, the first-run installation, the back-office link with its
// imports, the certificate's expiry and the sales-table repairs.
#include "Func.h"
#include "UCaminhos.h"
#include "UCarrega.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UInstalacao.h"
#include "ULog.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "UPartidaVendas.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "URestrutura.h"
#include "USenha.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The system's own message boxes: error and warning, each with an OK button.
void CaixaErro(const QString& texto) {
    QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

void CaixaAviso(const QString& texto) {
    QMessageBox caixa(QMessageBox::Warning, QStringLiteral("Aviso"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

// One statement on the terminal database in a transaction of its own.
void ExecutaTerminal(const QString& sql, ParametrosSql parametros = {}) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);
    ExecutaSql(db, sql, parametros);
    t.Commit();
}

// The first row of a query on a connection, in a transaction of its own.
QSqlRecord PrimeiraLinha(const QSqlDatabase& db, const QString& sql) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db, sql);
    QSqlRecord r;
    if (q.next())
        r = q.record();
    q.finish();
    t.Commit();
    return r;
}

// Only the tax-estimate tables in use stay in the program's IBPT folder.
void PodaIBPT() {
    const QDir pasta(velk::MapeiaCaminho(velk::PastaPrograma() + QStringLiteral("IBPT")));
    if (!pasta.exists())
        return;
    static const QStringList ficam = {QStringLiteral("TabelaIBPTaxMG26.1.L.csv"),
                                      QStringLiteral("TabelaIBPTaxES26.1.L.csv"),
                                      QStringLiteral("TabelaIBPTaxRJ26.1.L.csv")};
    for (const QFileInfo& arquivo : pasta.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (ficam.contains(arquivo.fileName()))
            continue;
        if (!QFile::remove(arquivo.absoluteFilePath()))
            GravaLog(QStringLiteral("Tabela do IBPT não apagada: ") + arquivo.absoluteFilePath());
    }
}

// 9.2: a new certificate in the back office, or a new expiry of the same one.
void CertificadoVELK() {
    const QSqlRecord velk =
        PrimeiraLinha(DMVELK->IBDataVELK.Banco(),
                      QStringLiteral("SELECT NFE_NUMSERIE_CERT, DATA_VAL_CERT FROM EMPRESA"));
    const QSqlRecord local = PrimeiraLinha(DM->IBDatabase.Banco(),
                                           QStringLiteral("SELECT CHK_CERT_VELK FROM PARAMETROS"));
    if (local.value(0).toString().trimmed() != u"S")
        return;
    const QString serie = velk.value(0).toString().trimmed();
    const QVariant validade = velk.value(1);
    if (serie != NumeroSerieCertificado) {
        if (!MostraMensagem(QStringLiteral("Novo Certificado Digital encontrado no VELK, deseja "
                                           "atualizar o Certificado Digital da NFC-e agora?"),
                            TituloVELK(), QStringLiteral("PERGUNTA")))
            return;
        if (DMVELK->AtualizaFrenteVELK())
            ReiniciaPrograma();
        TextoCarrega(QStringLiteral("Erro ao buscar parâmetros no VELK!"));
        CaixaErro(QStringLiteral("Atenção: Erro na sincronização!\r\rErro ao buscar parâmetros "
                                 "da NFC-e no servidor;\r\rConfira as configurações de conexão e "
                                 "o cadastro da empresa no VELK!"));
        return;
    }
    const QDate data = validade.toDate();
    if (validade.isNull() || !data.isValid())
        return;
    const QString texto = QLocale().toString(data, QLocale::ShortFormat);
    if (texto == ValidadeCertificado)
        return;
    ExecutaTerminal(QStringLiteral("UPDATE PARAMETROS SET "
                                   "DATA_VENC_CERTIFICADO=:DATA_VENC_CERTIFICADO"),
                    {{"DATA_VENC_CERTIFICADO", data}});
    ValidadeCertificado = texto;
    CertificadoVencido = velk::Hoje() >= data;
}

// 9.5: the accountant's address and the mail settings of the back office.
void EmailVELK() {
    if (!DMVELK->ConexaoVELK())
        return;
    const QSqlRecord e = PrimeiraLinha(DMVELK->IBDataVELK.Banco(),
                                       QStringLiteral("SELECT CONT_EMAIL, SMTP_EMP, PORTA_SMTP, "
                                                      "LOGIN_EMP, EMAIL_SENHA, EMAIL_USATLS, "
                                                      "EMAIL_USASSL FROM EMPRESA"));
    const auto texto = [&e](const char* coluna) {
        return e.value(QString::fromLatin1(coluna)).toString();
    };
    QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);
    ExecutaSql(db, QStringLiteral("UPDATE EMPRESA SET EMAIL_CONTADOR=:EMAIL_CONTADOR"),
               {{"EMAIL_CONTADOR", texto("CONT_EMAIL")}});
    // The password stays in the scrambled form both databases keep.
    if (!texto("SMTP_EMP").isEmpty())
        ExecutaSql(db,
                   QStringLiteral("UPDATE PARAMETROS SET SERVIDOR_SMTP=:SERVIDOR_SMTP, "
                                  "PORTA_SMTP=:PORTA_SMTP, USUARIO_SMTP=:USUARIO_SMTP, "
                                  "SENHA_SMTP=:SENHA_SMTP, "
                                  "SMTP_CONEXAO_SEGURA_TLS=:SMTP_CONEXAO_SEGURA_TLS, "
                                  "SMTP_CONEXAO_SEGURA_SSL=:SMTP_CONEXAO_SEGURA_SSL"),
                   {{"SERVIDOR_SMTP", texto("SMTP_EMP")},
                    {"PORTA_SMTP", texto("PORTA_SMTP")},
                    {"USUARIO_SMTP", texto("LOGIN_EMP")},
                    {"SENHA_SMTP", texto("EMAIL_SENHA")},
                    {"SMTP_CONEXAO_SEGURA_TLS", texto("EMAIL_USATLS")},
                    {"SMTP_CONEXAO_SEGURA_SSL", texto("EMAIL_USASSL")}});
    t.Commit();
}

// 9: the link to the back office, which has just answered.
void LigacaoVELK() {
    if (!DMVELK->Verifica_CNPJ()) {
        ConectadoVELK = false;
        TextoCarrega(QStringLiteral("Erro: CNPJ do VELK diferente da NFC-e!"));
        CaixaErro(
            QStringLiteral("Atenção: Sincronismo desativado!\r\rCNPJ do servidor VELK diferente "
                           "da NFC-e;\r\rConfira os dados da empresa ou caminho do banco de "
                           "dados do VELK e tente novamente!"));
        return;
    }
    // 9.1
    PausaCarrega(QStringLiteral("Buscando configurações no VELK"), 80);
    VersaoMinimaVELK = 9444;
    if (!DMVELK->Verifica_Versao_VELK()) {
        PausaCarrega(QStringLiteral("VELK desatualizado!"), 300);
        CaixaErro(QStringLiteral("Atenção: VELK desatualizado!\r\rVersão mínima requerida: ") +
                  QString::number(VersaoMinimaVELK) +
                  QStringLiteral("\r\rAtualize o VELK para continuar!\r\rO VELK NFC-e não pode "
                                 "continuar e será encerrado!\r\rDB: ") +
                  DMVELK->IBDataVELK.Database);
        velk::FinalizaProcesso(0);
    }
    // 9.2
    try {
        CertificadoVELK();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Certificado do VELK: ") + Texto(e));
    }
    // 9.3 The users are read now; their password hashes are made on worker
    //     threads while the checks below run, and the users are written at
    //     the end of the checks (ConcluiAtualizaUser), before the login.
    try {
        const QSqlRecord p = PrimeiraLinha(
            DM->IBDatabase.Banco(), QStringLiteral("SELECT IMPORTA_USER_AUTO FROM PARAMETROS"));
        if (p.value(0).toString().trimmed() == u"S")
            DMVELK->IniciaAtualizaUser();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Usuários do VELK: ") + Texto(e));
    }
    // 9.4
    try {
        if (DMVELK->Verificar_ConfTela(QStringLiteral("T_TRAB_LOJAS_NF")) == u"SIM") {
            ExecutaTerminal(QStringLiteral("UPDATE PARAMETROS SET MULTILOJA=:MULTILOJA"),
                            {{"MULTILOJA", QStringLiteral("S")}});
            if (PrimeiraLinha(DM->IBDatabase.Banco(), QStringLiteral("SELECT * FROM LOJAS"))
                    .isEmpty()) {
                DMVELK->ImportaEstoqueMultiloja();
                DMVELK->ImportaMultiloja();
            }
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("MULTILOJA - ") + Texto(e));
    }
    // 9.5
    try {
        EmailVELK();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("E-MAIL - ") + Texto(e));
    }
    // 9.6 The switch only ever turns the reserve on.
    try {
        if (DMVELK->Verificar_ConfTela(QStringLiteral("CAD_RES_HAB")) == u"SIM")
            ExecutaTerminal(QStringLiteral("UPDATE PARAMETROS SET EST_RESERVA=:EST_RESERVA"),
                            {{"EST_RESERVA", QStringLiteral("S")}});
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Reserva de estoque do VELK: ") + Texto(e));
    }
    // 9.7, the stock posting of the sales not yet exported, is part of the
    //     checks of the sales (VerificaVendasNaPartida).
}

// 10: neither box stops the start.
void AvisosCertificado() {
    const QDate vencimento = QLocale().toDate(ValidadeCertificado, QLocale::ShortFormat);
    if (!vencimento.isValid())
        return;
    const QDate hoje = velk::Hoje();
    if (vencimento.addDays(-7) < hoje && hoje < vencimento)
        CaixaAviso(QStringLiteral("Atenção:\r\rCertificado Digital vence em: ") +
                   ValidadeCertificado +
                   QStringLiteral(".\r\rRenove seu Certificado Digital!\r\rClique em OK para "
                                  "continuar!"));
    if (CertificadoVencido)
        CaixaErro(QStringLiteral("Atenção:\r\rCertificado Digital vencido em: ") +
                  ValidadeCertificado +
                  QStringLiteral(".\r\rNão será possível emitir NFC-e até que atualize seu "
                                 "Certificado Digital!\r\rClique em OK para continuar!"));
}

// A certificate the store cannot give (a damaged or missing file, a wrong
// password) stops every issue: the shop hears it now, once, not at the first
// sale. Only an installation that names its certificate store is checked.
void AvisoCertificadoIlegivel() {
    if (ConfInstalacao::PastaCertificados().isEmpty())
        return;
    try {
        DM->ConfiguraNFCe();
        DM->NFCe.SSL().CarregarCertificado();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Certificado Digital não pôde ser lido: ") + Texto(e));
        CaixaErro(QStringLiteral("Atenção:\r\rNão foi possível ler o Certificado Digital!\r\r") +
                  Texto(e) +
                  QStringLiteral("\r\rNão será possível emitir NFC-e até que atualize seu "
                                 "Certificado Digital!\r\rClique em OK para continuar!"));
    }
}

} // namespace

void TFrmSenha::VerificacoesIniciais() {
    if (!DM || !DMVELK)
        return;
    // 1.
    DM->ScaleForm(this, false);
    // 2. Its creation hands over to the updater and decides AtualizaBanco.
    TFrmRestrutura FrmRestrutura(this);
    // 3.
    try {
        PodaIBPT();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Pasta IBPT: ") + Texto(e));
    }
    // 4. The upgrade ends by starting the program again.
    if (AtualizaBanco == u"S")
        velk::ExecModal(FrmRestrutura);
    try {
        // 5.
        const QSqlDatabase db = DM->IBDatabase.Banco();
        QString razao;
        {
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(
                db, QStringLiteral("select RAZAO_EMP from empresa where COD_EMP=:codemp"),
                {{"codemp", CodEmpresa}});
            const bool achou = q.next();
            razao = achou ? q.value(0).toString() : QString();
            q.finish();
            t.Commit();
            if (!achou) {
                MostraMensagem(QStringLiteral("Empresa não cadastrada, verifique as configurações "
                                              "do VELK!"),
                               TituloVELK(), QStringLiteral("ERRO"));
                velk::FinalizaProcesso(0);
            }
        }
        findChild<QWidget*>(QStringLiteral("LblEmpresa"))->setVisible(true);
        auto* nome = findChild<QLabel*>(QStringLiteral("EmpNome"));
        nome->setText(razao);
        nome->setVisible(true);
        auto* cxSerie = findChild<QLabel*>(QStringLiteral("CxSerie"));
        cxSerie->setText(QStringLiteral("CAIXA: %1 | SÉRIE: %2")
                             .arg(CodCaixa, 3, 10, QChar(u'0'))
                             .arg(SerieNFCe, 3, 10, QChar(u'0')));
        cxSerie->setVisible(true);
        if (FrmPadraoNFCe)
            FrmPadraoNFCe->SetPainel(3, razao);

        // 6. From here on any failure not handled by a step ends the start.
        // 7.
        GravarINI();
        hide();
        AbreCarrega();
        PausaCarrega(QStringLiteral("Iniciando VELK NFC-e"), 80);
        PausaCarrega(QStringLiteral("Conectando ao VELK, aguarde..."), 80);
        // 8. The installation ends by starting the program again.
        if (!DM->Verifica_Certificado()) {
            TextoCarrega(QStringLiteral("Executando configuração inicial..."));
            TfrmInstalacao frmInstalacao;
            velk::ExecModal(frmInstalacao);
            return;
        }
        // 9. An unreachable back office only skips the link.
        if (DMVELK->ConexaoVELK())
            LigacaoVELK();
        // 10.
        try {
            AvisosCertificado();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Aviso do certificado: ") + Texto(e));
        }
        AvisoCertificadoIlegivel();
        // Interrupted sales, 9.7, 11 and 12: the one sequence of checks of
        // the sales every start runs (its errors fall under this guard).
        VerificaVendasNaPartida([](const QString& texto) { PausaCarrega(texto, 80); });
        // 13.
        PausaCarrega(QStringLiteral("Configurações carregadas"), 80);
        // The users read at 9.3, now that their hashes are made.
        try {
            DMVELK->ConcluiAtualizaUser();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Usuários do VELK: ") + Texto(e));
        }
        FechaCarrega();
        DMVELK->IBDataVELK.Disconnect();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao inicializar: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao inicializar:\r\r") + Texto(e) +
                           QStringLiteral("\r\rAlguns ajustes foram feitos, tente executar o VELK "
                                          "NFC-e novamente!"),
                       TituloVELK(), QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
    }
}
