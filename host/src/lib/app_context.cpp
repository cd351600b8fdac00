#include "lib/app_context.hpp"

#include <pthread.h>

#include <optional>

#include "lib/csp.hpp"
#include "lib/identity.hpp"
#include "lib/task_pool.hpp"

namespace jabberden {

Result<AppContext> build_app_context(const EnvLookup& env, ResourceTable resources) {
  auto settings = effective_settings(env);
  if (!settings) return settings.error();
  if (find_exact(resources, "/index.html") == nullptr) {
    return fail("the embedded client has no /index.html");
  }
  AppContext ctx;
  ctx.settings = std::move(settings).value();
  ctx.window.title = std::string(identity::kProductName);
  ctx.csp = build_csp(ctx.settings);
  ctx.resources = resources;
  ctx.grant = &main_window_grant();
  return ctx;
}

Result<AppContext> build_app_context_on_large_stack(const EnvLookup& env, ResourceTable resources) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  struct Job {
    const EnvLookup* env;
    ResourceTable resources;
    std::optional<Result<AppContext>> result;
  } job{&env, resources, std::nullopt};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail(kNoContextThreadText);
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attr, kStack) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* p) -> void* {
                             auto* j = static_cast<Job*>(p);
                             name_this_thread("jd-context");
                             try {
                               j->result.emplace(build_app_context(*j->env, j->resources));
                             } catch (const std::exception& e) {
                               j->result.emplace(fail(e.what()));
                             } catch (...) {
                               j->result.emplace(fail("unknown failure"));
                             }
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return fail(kNoContextThreadText);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace jabberden
