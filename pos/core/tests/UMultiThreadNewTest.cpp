#include "UMultiThreadNew.h"

#include "ULog.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records every count the list reports and lets the test wait for a given one.
class Contagens {
public:
    explicit Contagens(TListaMultiThread& lista) {
        lista.SetOnStatus([this](TListaMultiThread*, int n) {
            std::lock_guard l(m_trava);
            m_vistas.push_back(n);
            m_mudou.notify_all();
        });
    }
    // True when `quantas` reports have come (bounded so that a hang fails).
    bool espera(size_t quantas) {
        std::unique_lock l(m_trava);
        return m_mudou.wait_for(l, 60s, [&] { return m_vistas.size() >= quantas; });
    }
    std::vector<int> vistas() {
        std::lock_guard l(m_trava);
        return m_vistas;
    }

private:
    std::mutex m_trava;
    std::condition_variable m_mudou;
    std::vector<int> m_vistas;
};

// A job's closure is freed with its thread: a marker it holds shows when.
bool Liberada(const std::weak_ptr<int>& marcador) {
    return QTest::qWaitFor([&] { return marcador.expired(); }, 60000);
}

QString LeLog() {
    QFile f(velk::ArquivoLog());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TEST(TListaMultiThread, TarefaQueFalhaSaiDaListaEVaiParaOLog) {
    TListaMultiThread lista;
    Contagens contagens(lista);
    auto marcador = std::make_shared<int>();
    std::weak_ptr<int> vigia = marcador;
    lista.Start({[marcador] { throw std::runtime_error("Falha na importação de clientes"); }});
    marcador.reset();
    ASSERT_TRUE(contagens.espera(2));
    EXPECT_EQ(contagens.vistas(), (std::vector<int>{1, 0}));
    EXPECT_EQ(lista.Count(), 0);
    EXPECT_TRUE(Liberada(vigia));
    EXPECT_TRUE(LeLog().contains(
        QStringLiteral(" - Erro em tarefa de segundo plano: Falha na importação de clientes\n")))
        << LeLog().toStdString();
}

TEST(TListaMultiThread, VariasTarefasSobemEDescemAContagem) {
    TListaMultiThread lista;
    Contagens contagens(lista);
    std::promise<void> libera;
    std::shared_future<void> portao = libera.get_future().share();
    for (int i = 1; i <= 3; ++i) {
        lista.Start({[portao] { portao.wait(); }});
        EXPECT_EQ(lista.Count(), i);
    }
    // Several jobs in one call are listed in turn too.
    lista.Start({[portao] { portao.wait(); }, [portao] { portao.wait(); }});
    EXPECT_EQ(lista.Count(), 5);
    libera.set_value();
    ASSERT_TRUE(contagens.espera(10));
    EXPECT_EQ(contagens.vistas(), (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(lista.Count(), 0);
}

// The job is over while Start still holds the list: it is listed once and
// taken out once, after Start returns.
TEST(TListaMultiThread, TarefaQueAcabaAntesDoStartRetornar) {
    TListaMultiThread lista;
    std::promise<void> acabou;
    std::future<void> fimDaTarefa = acabou.get_future();
    std::mutex trava;
    std::condition_variable mudou;
    std::vector<int> vistas;
    lista.SetOnStatus([&](TListaMultiThread* sender, int n) {
        EXPECT_EQ(sender, &lista);
        if (n == 1)
            fimDaTarefa.wait(); // still inside Start
        std::lock_guard l(trava);
        vistas.push_back(n);
        mudou.notify_all();
    });
    auto marcador = std::make_shared<int>();
    std::weak_ptr<int> vigia = marcador;
    lista.Start({[marcador, &acabou] { acabou.set_value(); }});
    marcador.reset();
    {
        std::unique_lock l(trava);
        ASSERT_TRUE(mudou.wait_for(l, 60s, [&] { return vistas.size() >= 2; }));
        EXPECT_EQ(vistas, (std::vector<int>{1, 0}));
    }
    EXPECT_TRUE(Liberada(vigia));
    EXPECT_EQ(lista.Count(), 0);
}

// The job ends while the list is being emptied; the list must not hold its
// lock while it waits, or the ending thread could never take itself out.
TEST(TListaMultiThread, TerminarTodosComTarefaAcabandoAoMesmoTempo) {
    TListaMultiThread lista;
    std::promise<void> libera;
    std::shared_future<void> portao = libera.get_future().share();
    auto marcador = std::make_shared<int>();
    std::weak_ptr<int> vigia = marcador;
    lista.Start({[portao, marcador] { portao.wait(); }});
    lista.Start({[portao, marcador] { portao.wait(); }});
    marcador.reset();
    // The jobs end only once the list is seen empty, i.e. while TerminarTodos
    // is waiting for them.
    std::thread observador([&] {
        while (lista.Count() != 0)
            std::this_thread::yield();
        libera.set_value();
    });
    lista.TerminarTodos();
    observador.join();
    EXPECT_EQ(lista.Count(), 0);
    EXPECT_TRUE(vigia.expired()); // waited for and freed before returning
}

TEST(TListaMultiThread, TerminarTodosEmCorridaComOFimDasTarefas) {
    for (int i = 0; i < 200; ++i) {
        TListaMultiThread lista;
        std::promise<void> libera;
        std::shared_future<void> portao = libera.get_future().share();
        auto marcador = std::make_shared<int>();
        std::weak_ptr<int> vigia = marcador;
        for (int j = 0; j < 3; ++j)
            lista.Start({[portao, marcador] { portao.wait(); }});
        marcador.reset();
        libera.set_value();
        lista.TerminarTodos();
        EXPECT_EQ(lista.Count(), 0);
        ASSERT_TRUE(Liberada(vigia)) << "volta " << i;
    }
}

TEST(TListaMultiThread, RemoverEsperaATarefaEAvisa) {
    TListaMultiThread lista;
    Contagens contagens(lista);
    std::promise<void> libera;
    std::shared_future<void> portao = libera.get_future().share();
    auto marcador = std::make_shared<int>();
    std::weak_ptr<int> vigia = marcador;
    lista.Start({[portao, marcador] { portao.wait(); }});
    marcador.reset();
    std::thread observador([&] {
        while (lista.Count() != 0)
            std::this_thread::yield();
        libera.set_value();
    });
    lista.Remover(0);
    observador.join();
    EXPECT_TRUE(vigia.expired());
    EXPECT_EQ(contagens.vistas(), (std::vector<int>{1, 0}));
    lista.Remover(0); // bad index: nothing happens
    lista.Remover(-1);
    EXPECT_EQ(contagens.vistas(), (std::vector<int>{1, 0}));
}

// A job that takes its own thread out cannot wait for itself; it still ends
// and frees itself.
TEST(TListaMultiThread, TarefaQueSeRemoveASiMesma) {
    TListaMultiThread lista;
    Contagens contagens(lista);
    std::promise<void> listada;
    std::shared_future<void> portao = listada.get_future().share();
    auto marcador = std::make_shared<int>();
    std::weak_ptr<int> vigia = marcador;
    lista.Start({[&lista, portao, marcador] {
        portao.wait();
        lista.Remover(0);
    }});
    marcador.reset();
    listada.set_value();
    ASSERT_TRUE(contagens.espera(2));
    EXPECT_EQ(contagens.vistas(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(Liberada(vigia));
}

// Run in a process of its own by the test below: one job never ends, another
// ends only while the process is already destroying its statics, and must then
// still find its list to take itself out.
TEST(TListaMultiThread, DISABLED_ProcessoTerminaComTarefasRodando) {
    // Never set, never freed; held by a static so the leak checker sees it reachable.
    static auto* nunca = new std::promise<void>;
    std::shared_future<void> bloqueada = nunca->get_future().share();
    ListaMultiThread.Start({[bloqueada] { bloqueada.wait(); }});

    static std::promise<void> saida;
    static std::promise<void> liberada;
    std::shared_future<void> fimDoProcesso = saida.get_future().share();
    // The job's closure goes with its thread; its marker says when.
    std::shared_ptr<int> marcador(new int, [](int* p) {
        delete p;
        liberada.set_value();
    });
    ListaMultiThread.Start({[fimDoProcesso, marcador] { fimDoProcesso.wait(); }});
    marcador.reset();

    // Destroyed after main returns, before the statics built earlier.
    struct NoFim {
        ~NoFim() {
            saida.set_value();
            if (liberada.get_future().wait_for(60s) != std::future_status::ready)
                std::_Exit(3);
        }
    };
    static NoFim noFim;
    EXPECT_EQ(ListaMultiThread.Count(), 2);
}

TEST(TListaMultiThread, ProcessoTerminaSemEsperarAsTarefas) {
    QProcess filho;
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=TListaMultiThread.DISABLED_"
                                "ProcessoTerminaComTarefasRodando")});
    ASSERT_TRUE(filho.waitForFinished(120000));
    EXPECT_TRUE(filho.readAllStandardOutput().contains("[  PASSED  ] 1 test."));
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << filho.readAllStandardError().data();
    EXPECT_EQ(filho.exitCode(), 0) << filho.readAllStandardError().data();
}

} // namespace
