% HFWCONFIG  A link configuration completed with the defaults and checked.
%
%   cfg = hfwConfig(config)
%
%   Fills the fields CONFIG leaves out with their defaults and checks the
%   whole configuration by the rules the link runs it by (the same rules,
%   messages and defaults as hfwLink, hfwSweep, hfwsim and the Python
%   module's hfw.config). hfw_config is the friendly layer over it (name and
%   value pairs, and the list of fields with their defaults in its help).
%
%   Arguments:
%     config  1-by-1 struct with any of the link configuration's fields
%             (see hfw_config): numbers as real scalars, names as character
%             rows; channelSeed [] for seed + 1. struct() gives the defaults.
%
%   cfg, a 1-by-1 struct: every field of the configuration, in the table's
%   order, numbers as doubles; channelSeed filled in; an English name of one
%   of hfwFadingSim's conditions ('watterson-poor') given as the condition's
%   own ('ruim').
%
%   Errors: wrong argument count ("1 input required for entry-point
%   'hfwConfig'."); a config that is no 1-by-1 struct ("hfw:import:...");
%   a bad field ("hfw:link:badConfig", naming the field, what it must be and
%   what was given).
%
%   Example:
%     cfg = hfwConfig(struct('channel', 'watterson-poor', 'EsNodB', 15));
%     [cfg.channel, ' ', num2str(cfg.channelSeed)]
%
%   See also hfw_config, hfwLink, hfwSweep.
