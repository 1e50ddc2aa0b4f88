# A contingency receipt's resend killed while its answer is held (sourced by
# queda.sh; the function runs while the installed program shows the sale
# screen TELA with no sale open): the stand-in stopped, a sale paid in cash is
# issued offline and its DANFE printed so; the stand-in back, the manager
# sends the pending receipt, the stand-in records its authorisation and holds
# the answer, and the program is killed and started again by its own command.
# Its start asks the authority about the receipt: "Autorizada" under the key
# it was printed with, the only key of its number, out of contingency, its
# one cash movement, nothing pending.

# The receipts the sale screen warns are pending authorisation.
notas_pendentes() {
  sql "$FRENTE" "SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'"
}

# The PDFs the demo printer has written.
impressos() { find "$VELK_ROOT/impressora" -maxdepth 1 -name '*.pdf' 2>/dev/null | wc -l; }

# confere_impresso_em_contingencia CHAVE IMPRESSOS_ANTES: the newest printed
# receipt (after the IMPRESSOS_ANTES the printer held) says it was issued in
# contingency and carries the key.
confere_impresso_em_contingencia() {
  local pdf texto impressos_antes=$2
  espera_ate "$E2E_ESPERA" "DANFE da venda impresso" eval '[ "$(impressos)" -gt "$impressos_antes" ]'
  pdf=$(ls -t "$VELK_ROOT"/impressora/*.pdf | head -n 1)
  espera_pdf "$pdf"
  cp "$pdf" "$E2E_SAIDA/cupom-contingencia.pdf"
  texto=$(pdftotext -layout "$pdf" - | tr -s ' \n' '  ')
  confere_contem "texto do cupom" "EMITIDA EM CONTINGÊNCIA" "$texto"
  confere_contem "chave no cupom" "$(echo "$1" | sed 's/.\{4\}/& /g; s/ $//')" "$texto"
}

# envia_pendentes_ate_reter: "Enviar Pendentes" in the open manager ($GER)
# until the stand-in holds the answer it recorded. Before the point of sale's
# next internet probe finds the authority back, the manager says the receipt
# was not sent: that answer is closed and the button pressed again.
envia_pendentes_ate_reter() {
  local fim=$((SECONDS + E2E_ESPERA)) antes px py resposta
  antes=$(janelas_agora)
  while :; do
    [ "$SECONDS" -ge "$fim" ] && falha "o reenvio não chegou à autoridade em ${E2E_ESPERA}s"
    read -r px py <<<"$(ponto_gerenciador 202 619)"
    clica "$GER" "$px" "$py"
    # shellcheck disable=SC2086
    espera_ate "$E2E_ESPERA" "resposta retida ou aviso do gerenciador" \
      eval 'retida || e2e_nova_agora nome '"$antes"
    retida && return 0
    resposta=$E2E_JANELA
    echo "    resposta: $(nome_janela "$resposta")"
    foto "reenvio-nao-enviado"
    tecla "$resposta" Return
    espera_sumir "$resposta"
  done
}

caso_reenvio_interrompido() {
  local venda chave numero serie antes_impressos

  passo "f: autoridade parada; venda paga em contingência, DANFE impresso"
  confere "notas pendentes antes da venda" "0" "$(notas_pendentes)"
  "$E2E_FONTES/scripts/demo-sefaz" stop >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1
  antes_impressos=$(impressos)
  vende_e_paga
  venda=$VENDA
  # shellcheck disable=SC2086
  avisos_ate_o_troco $QUEDA_ANTES_F5
  foto "contingencia-troco"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  espera_sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE COD_VEN = $venda AND CHAVE_NFCE IS NOT NULL" "1"
  confere "venda $venda em contingência, sem protocolo" "1|<null>" \
    "$(coluna_venda "$venda" "OFFLINE || '|' || COALESCE(NFCE_PROTOCOLO, '<null>')")"
  chave=$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")
  [[ $chave =~ ^[0-9]{44}$ ]] || falha "chave da venda $venda: [$chave]"
  confere "forma de emissão da chave (tpEmis)" "9" "${chave:34:1}"
  confere_impresso_em_contingencia "$chave" "$antes_impressos"
  confere "movimentos de caixa contados da venda $venda" "1" "$(movimentos_contados "$venda")"
  numero=$(coluna_venda "$venda" "NFCE_NUM")
  serie=$(coluna_venda "$venda" "NFCE_SERIE")

  passo "f: autoridade de volta; reenvio pelo gerenciador morto com a resposta retida"
  "$E2E_FONTES/scripts/demo-sefaz" start >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1 ||
    falha "scripts/demo-sefaz: $(tail -3 "$E2E_SAIDA/demo-sefaz.txt")"
  abre_na_nfce "$numero"
  foto "reenvio-gerenciador"
  segura_proxima
  envia_pendentes_ate_reter
  mata_e_reinicia

  passo "f: de fora, a venda autorizada sob a chave impressa, a única do número"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Autorizada"
  confere "chave da venda $venda" "$chave" "$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")"
  confere "vendas com o número $numero" "1" \
    "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM = $numero AND NFCE_SERIE = $serie")"
  confere "chaves do número $numero na autoridade" "$chave" \
    "$(chaves_do_numero_na_autoridade "$serie" "$numero")"
  confere "venda $venda em pé, fora da contingência" "0|0" \
    "$(coluna_venda "$venda" "CANCELADA_VEN || '|' || OFFLINE")"
  [[ $(coluna_venda "$venda" "TRIM(NFCE_PROTOCOLO)") =~ ^[0-9]{15}$ ]] ||
    falha "protocolo da venda $venda: [$(coluna_venda "$venda" "NFCE_PROTOCOLO")]"
  confere "movimentos de caixa contados da venda $venda" "1" "$(movimentos_contados "$venda")"
  confere "notas pendentes" "0" "$(notas_pendentes)"
  echo "    ok: Autorizada, chave $chave (tpEmis 9), a única do número $numero"
}
