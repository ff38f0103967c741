function hfw_receiver_note(cfg)
% HFW_RECEIVER_NOTE  Says once per session what to expect of the hard
% receiver over a fading channel (warning "hfw:link:hardOverFading"; turn it
% off with warning('off', 'hfw:link:hardOverFading')).
persistent said
if ~isempty(said) || ~strcmp(cfg.receiver, 'hard')
  return;
end
t = hfw_config_fields();
if any(strcmp(cfg.channel, {t.conditions.name})) || any(strcmp(hfw_hf_profile(cfg.channel), t.fadingProfiles))
  said = true;
  warning('hfw:link:hardOverFading', '%s', t.messages.hardOverFading);
end
end
