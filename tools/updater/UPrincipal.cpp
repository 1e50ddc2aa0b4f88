#include "UPrincipal.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UDMU.h"
#include "ULog.h"
#include "UModal.h"
#include "UPacote.h"
#include "UProcesso.h"
#include "URotinas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMetaObject>
#include <QMovie>
#include <QRegularExpression>
#include <QThread>
#include <stdexcept>

namespace atualizador {

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The integer of a text, as the run-time's conversion reads it; raises its
// error otherwise.
qint64 StrToInt(const QString& texto) {
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(
            ("'" + texto + QStringLiteral("' não é um valor inteiro válido")).toStdString());
    return n;
}

// A pause that lets pending window messages through first.
void Espera(int ms) {
    QCoreApplication::processEvents();
    QThread::msleep(ms);
}

QString ArquivoIniUpdate() {
    return velk::PastaPrograma() + ArquivoUpdate;
}

// How many times, 500 ms apart, a point of sale is asked to end before the
// install gives up.
constexpr int TentativasEncerramento = 10;

} // namespace

TFrmPrincipal::TFrmPrincipal(TModoAtualizador modo, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_modo(modo) {
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont fonte(QStringLiteral("Segoe UI"));
    fonte.setPixelSize(24);
    fonte.setBold(true);
    ui.Men->setFont(fonte);
}

TFrmPrincipal::~TFrmPrincipal() = default;

void TFrmPrincipal::GeraLog(const QString& texto) {
    GravaLog(texto);
}

void TFrmPrincipal::Mensagem(const QString& texto) {
    // Where the designed font is missing a wider one stands in: the text
    // then gets smaller rather than cut.
    if (m_fonteMen == QFont())
        m_fonteMen = ui.Men->font();
    QFont fonte = m_fonteMen;
    while (fonte.pixelSize() > 8 &&
           QFontMetrics(fonte).horizontalAdvance(texto) > ui.Men->width() - 4)
        fonte.setPixelSize(fonte.pixelSize() - 1);
    ui.Men->setFont(fonte);
    ui.Men->setText(texto);
    QCoreApplication::processEvents();
}

void TFrmPrincipal::Encerra() {
    velk::FinalizaProcesso(0);
}

void TFrmPrincipal::MostraPainel() {
    show();
    FormShow();
    QCoreApplication::processEvents();
}

void TFrmPrincipal::FormShow() {
    DMU->CriaImg();
    try {
        DMU->CarregaImagem2(DMU->FundoCarrega, *DMU->ImgTempCia);
        ui.Image1->setPixmap(QPixmap::fromImage(*DMU->ImgTempCia));
    } catch (...) {
        DMU->DestroyImg();
        throw;
    }
    DMU->DestroyImg();
}

void TFrmPrincipal::closeEvent(QCloseEvent* evento) {
    // FormClose: closing the panel ends the program.
    evento->accept();
    Encerra();
}

bool TFrmPrincipal::VerificaVersao() {
    try {
        m_versaoLocal = StrToInt(VersaoArquivo(velk::CaminhoPrograma(ProgramaPDV)));
        m_resposta = PedeVersao();
        const qint64 servidor = StrToInt(m_resposta.mid(1, 7).remove(u'.'));
        try {
            GravaIniComRepeticao(ArquivoIniUpdate(), QStringLiteral("ConfiguracaoLocal"),
                                 QStringLiteral("versao"), QString::number(servidor));
        } catch (const std::exception& e) {
            GeraLog(QStringLiteral("Erro ao gravar versão INI: ") + Texto(e));
        }
        return true;
    } catch (const ESemServidor& e) {
        GeraLog(QStringLiteral("Erro ao obter versão: ") + e.Aviso +
                (e.Detalhe.isEmpty() ? QString() : QStringLiteral(" (") + e.Detalhe + u')'));
        // Who asked for the update from the point of sale is told why nothing
        // happens; the check at each start stays silent. A package already
        // staged is still checked, and installed when it is the maker's.
        if (m_modo != TModoAtualizador::SegundoPlano && !QFileInfo::exists(m_instalador)) {
            QMessageBox caixa(QMessageBox::Information, QApplication::applicationDisplayName(),
                              e.Aviso, QMessageBox::Ok);
            velk::ExecModal(caixa);
        }
        return false;
    } catch (const std::exception& e) {
        GeraLog(QStringLiteral("Erro ao obter versão: ") + Texto(e));
        Encerra();
    }
}

QString TFrmPrincipal::PedeVersao() {
    const QString servidor = ConfInstalacao::ServidorAtualizacao().trimmed();
    if (servidor.isEmpty())
        throw ESemServidor{QStringLiteral("Nenhum servidor de atualização configurado."), {}};
    const QString semConexao =
        QStringLiteral("Não foi possível conectar ao servidor de atualização %1.").arg(servidor);
    QString resposta;
    try {
        resposta = HttpGetTexto(servidor + CaminhoApi);
    } catch (const std::exception& e) {
        throw ESemServidor{semConexao, Texto(e)};
    }
    // An empty text: the internet probe failed before the service was asked.
    if (resposta.trimmed().isEmpty())
        throw ESemServidor{semConexao, {}};
    return resposta;
}

void TFrmPrincipal::FormCreate() {
    m_baixar = m_modo == TModoAtualizador::BaixarAgora;
    m_instalar = m_modo == TModoAtualizador::Instalar;

    // 1.
    DMU->ScaleForm(this, false);
    // 2.
    const QString gif = velk::PastaPrograma() + QStringLiteral("load.gif");
    if (QFileInfo::exists(gif)) {
        m_animacao = new QMovie(gif, QByteArray(), this);
        m_animacao->setSpeed(300);
        if (m_animacao->isValid()) {
            ui.Image2->setMovie(m_animacao);
            m_animacao->start();
        }
    }
    // 3.
    m_instalador = velk::PastaPrograma() + QStringLiteral("Atualizacao/AT_NFCe.exe");
    if (!VerificaVersao()) {
        // Nothing to download without the service; a package staged before
        // needs none of it to be checked and installed.
        if (m_modo != TModoAtualizador::SegundoPlano && QFileInfo::exists(m_instalador))
            SequenciaInstalacao();
        Encerra();
    }

    // 4.
    if (m_baixar) {
        try {
            MostraPainel();
        } catch (const std::exception& e) {
            // The panel goes on without its background picture.
            GeraLog(QStringLiteral("Erro ao carregar o fundo do painel: ") + Texto(e));
        }
        Mensagem(QStringLiteral("Baixando atualização, aguarde..."));
        m_instalar = true;
        DownloadUpdate();
        Mensagem(QStringLiteral("Download concluído, iniciando atualização..."));
    }

    // 5.
    if (m_instalar && QFileInfo::exists(m_instalador)) {
        SequenciaInstalacao();
        return;
    }
    // 6. The job goes on from the message loop, on this same thread.
    QMetaObject::invokeMethod(this, &TFrmPrincipal::BaixaEmSegundoPlano, Qt::QueuedConnection);
}

void TFrmPrincipal::BaixaEmSegundoPlano() {
    DownloadUpdate();
    Encerra();
}

void TFrmPrincipal::DownloadUpdate() {
    try {
        // 1.
        m_pasta = velk::PastaPrograma() + QStringLiteral("Atualizacao");
        m_instalador = m_pasta + QStringLiteral("/AT_NFCe.exe");
        m_resposta = HttpGetTexto(ConfInstalacao::ServidorAtualizacao().trimmed() + CaminhoApi);
        m_versaoServidor = m_resposta.mid(1, 7).remove(u'.');
        m_enderecoInstalador = m_resposta.mid(11).remove(u'\\').remove(u'"');

        // 2. Nothing to fetch: no newer version, and no address or a package
        //    already staged.
        if (!m_instalar) {
            const bool semVersao =
                m_versaoServidor.trimmed().isEmpty() || StrToInt(m_versaoServidor) <= m_versaoLocal;
            const bool semEndereco =
                m_enderecoInstalador.trimmed().isEmpty() || QFileInfo::exists(m_instalador);
            if (semVersao && semEndereco)
                return;
        }

        // 3.
        if (!QFileInfo::exists(m_pasta)) {
            QDir().mkpath(m_pasta);
        } else if (QFileInfo::exists(m_instalador) && !QFile::remove(m_instalador)) {
            GeraLog(QStringLiteral("Impossível deletar update antigo."));
            GeraLog(QStringLiteral("Atualização abortada!"));
            return;
        }

        // 4.
        try {
            static const QRegularExpression http(QStringLiteral("http:"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QString endereco =
                QString(m_enderecoInstalador).replace(http, QStringLiteral("https:"));
            QString erro;
            if (!BaixaArquivo(endereco, m_instalador, &erro))
                GeraLog(QStringLiteral("Erro ao executar download: ") + erro);
        } catch (const std::exception& e) {
            GeraLog(QStringLiteral("Erro ao executar download: ") + Texto(e));
        }

        // 5.
        if (QFileInfo::exists(m_instalador)) {
            if (TamanhoArquivo(m_instalador) != 0) {
                try {
                    GravaIniComRepeticao(ArquivoIniUpdate(), QStringLiteral("ConfiguracaoLocal"),
                                         QStringLiteral("versao"), m_versaoServidor);
                } catch (const std::exception& e) {
                    GeraLog(QStringLiteral("Erro ao gravar versão INI: ") + Texto(e));
                }
            } else {
                QFile::remove(m_instalador);
            }
        }
    } catch (const std::exception& e) {
        // 6.
        GeraLog(QStringLiteral("Erro ao baixar arquivo: ") + Texto(e));
    }
}

void TFrmPrincipal::SequenciaInstalacao() {
    const QString pastaNova = velk::PastaPrograma() + QStringLiteral("Atualizacao/nova");
    const QString pastaAnterior = velk::PastaPrograma() + QStringLiteral("Atualizacao/anterior");

    // 1. Nothing is touched before the package is known to be the maker's,
    //    whole and unchanged; a package that is not goes away.
    QList<TArquivoPacote> arquivos;
    try {
        arquivos = VerificaPacote(m_instalador,
                                  {velk::MapeiaCaminho(ConfInstalacao::RaizPacoteAtualizacao()),
                                   ConfInstalacao::EditorPacoteAtualizacao()},
                                  pastaNova);
    } catch (const std::exception& e) {
        QFile::remove(m_instalador);
        const QString motivo =
            QStringLiteral("Pacote de atualização recusado e apagado: ") + Texto(e);
        GeraLog(motivo);
        // Who asked for the install sees why nothing changed.
        QMessageBox caixa(QMessageBox::Warning, QApplication::applicationDisplayName(), motivo,
                          QMessageBox::Ok);
        velk::ExecModal(caixa);
        Encerra();
    }

    try {
        // 2.
        MostraPainel();
        // 3.
        if (ProcessoRodando(ProgramaPDV)) {
            Mensagem(QStringLiteral("Fechando NFC-e, aguarde..."));
            for (int i = 0; i < TentativasEncerramento && ProcessoRodando(ProgramaPDV); ++i) {
                atualizador::EncerraProcesso(ProgramaPDV);
                Espera(500);
            }
            if (ProcessoRodando(ProgramaPDV))
                throw std::runtime_error("o NFC-e continua em execução e não foi substituído");
        }
        // 4.
        Mensagem(QStringLiteral("Atualizando NFC-e, aguarde..."));
        Espera(600);
        // 5.-7. The checked files take the place of the current ones, which
        //       are kept until the new program has started.
        TInstalacao instalacao(velk::PastaPrograma(), pastaNova, pastaAnterior);
        instalacao.Instala(arquivos);
        // 8.
        const auto gravaVersao = [] {
            try {
                GravaIniComRepeticao(ArquivoIniUpdate(), QStringLiteral("ConfiguracaoLocal"),
                                     QStringLiteral("versao"),
                                     VersaoArquivo(velk::CaminhoPrograma(ProgramaPDV)));
            } catch (const std::exception& e) {
                GeraLog(QStringLiteral("Erro ao gravar versão INI durante a atualização: ") +
                        Texto(e));
            }
        };
        gravaVersao();
        // 9.
        Mensagem(QStringLiteral("Concluído! Abrindo NFC-e..."));
        Espera(600);
        // 10.
        const velk::ResultadoProcesso novo = velk::IniciaPrograma(ProgramaPDV, {});
        if (!novo.iniciado) {
            // The previous version goes back and is started instead.
            const bool voltou = instalacao.Desfaz();
            gravaVersao();
            if (voltou)
                (void)velk::IniciaPrograma(ProgramaPDV, {});
            throw std::runtime_error(
                (novo.erro + (voltou
                                  ? QStringLiteral("; versão anterior restaurada")
                                  : QStringLiteral("; a versão anterior não pôde ser restaurada")))
                    .toStdString());
        }
        Espera(300);
    } catch (const std::exception& e) {
        QDir(pastaNova).removeRecursively();
        GeraLog(QStringLiteral("Erro ao executar atualização: ") + Texto(e));
    }
    // 11.
    Encerra();
}

} // namespace atualizador
